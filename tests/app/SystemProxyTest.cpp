#include "app/SystemProxy.h"

#include "lang/NumberFormatException.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

TEST(SystemProxy, ProxyListForms) {
  struct Case {
    const char* list;
    const char* host; // null: no proxy
    int port;
  } cases[] = {
      {"proxy.example:3128", "proxy.example", 3128}, {"http=web:3128;ftp=files:21", "web", 3128},
      {"ftp=files:21;http=web:8080", "web", 8080},   {"ftp=files:21;https=secure:443", nullptr, 0},
      {"proxy.example:", "proxy.example", 0},        {"proxy.example", nullptr, 0},
      {"http=web;ftp=files:21", nullptr, 0},         {"", nullptr, 0},
  };
  for (const Case& c : cases) {
    tamsa::String list(c.list);
    std::optional<zarnok::SystemProxy::Address> address = zarnok::SystemProxy::parse(list);
    ASSERT_EQ(address.has_value(), c.host != nullptr) << c.list;
    if (address) {
      EXPECT_STREQ(address->host->getBytes(), c.host) << c.list;
      EXPECT_EQ(address->port, c.port) << c.list;
    }
  }
}

TEST(SystemProxy, AnEntryWithASchemeIsNotANumber) {
  tamsa::String list("http://proxy.example:3128");
  try {
    zarnok::SystemProxy::parse(list);
    FAIL() << "no exception";
  } catch (tamsa::NumberFormatException* exception) {
    std::unique_ptr<tamsa::NumberFormatException> owned(exception);
    EXPECT_EQ(owned->getCode(), -1);
  }
}

TEST(SystemProxy, ClientFromTheDesktopProxy) {
  unsetenv("HTTP_PROXY");
  setenv("http_proxy", "http://someone:secret@proxy.example:3128/", 1);
  std::unique_ptr<tamsa::HttpClient> proxied(zarnok::createSystemHttpClient());
  ASSERT_NE(proxied->getProxyHost(), nullptr);
  EXPECT_STREQ(proxied->getProxyHost()->getBytes(), "proxy.example");
  EXPECT_EQ(proxied->getProxyPort(), 3128);
  EXPECT_STREQ(proxied->getUserAgent()->getBytes(), "tamsa/net/HttpClient r1");

  unsetenv("http_proxy");
  std::unique_ptr<tamsa::HttpClient> direct(zarnok::createSystemHttpClient());
  EXPECT_EQ(direct->getProxyHost(), nullptr);
}

} // namespace
