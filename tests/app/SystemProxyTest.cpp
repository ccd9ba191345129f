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

namespace {

TEST(SystemProxy, NoProxyListsAsCurlReadsThem) {
  struct Case {
    const char* list;
    const char* host;
    int port;
    bool bypassed;
  } cases[] = {
      {"*", "www.zarnok.example", 80, true},
      {"zarnok.example", "www.zarnok.example", 80, true},
      {"zarnok.example", "zarnok.example", 80, true},
      {".zarnok.example", "www.zarnok.example", 80, true},
      {".zarnok.example", "zarnok.example", 80, true},
      {"ZARNOK.Example.", "www.zarnok.example.", 80, true},
      {"arnok.example", "www.zarnok.example", 80, false},
      {"www.zarnok.example", "zarnok.example", 80, false},
      {"other.example, zarnok.example", "www.zarnok.example", 80, true},
      {"other.example,,zarnok.example", "www.zarnok.example", 80, true},
      {"other.example\tzarnok.example", "www.zarnok.example", 80, true},
      {"other.example", "www.zarnok.example", 80, false},
      {"*.zarnok.example", "www.zarnok.example", 80, false},
      {"a*", "a.example", 80, false},
      {"", "www.zarnok.example", 80, false},
      {"zarnok.example:8080", "www.zarnok.example", 8080, true},
      {"zarnok.example:8080", "www.zarnok.example", 80, false},
      {"zarnok.example:x", "www.zarnok.example", 80, false},
      {"127.0.0.1", "127.0.0.1", 80, true},
      {"0.0.1", "127.0.0.1", 80, false},
      {"127.0.0.0/8", "127.1.2.3", 80, true},
      {"127.0.0.0/8", "128.0.0.1", 80, false},
      {"10.0.0.0/33", "10.0.0.1", 80, false},
      {"0.0.0.0/0", "192.0.2.1", 80, true},
      {"127.0.0.0/8", "localhost", 80, false},
      {"::1", "[::1]", 80, true},
      {"[::1]:8080", "[::1]", 8080, true},
      {"[::1]:8080", "::1", 81, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zarnok::SystemProxy::isBypassed(c.list, c.host, c.port), c.bypassed)
        << "'" << c.list << "' " << c.host << ":" << c.port;
  }
}

TEST(SystemProxy, HostOfAPageAddress) {
  struct Case {
    const char* address;
    const char* host;
    int port;
  } cases[] = {
      {"http://www.zarnok.example/downloadsite.html", "www.zarnok.example", 80},
      {"http://www.zarnok.example:8080/d.html", "www.zarnok.example", 8080},
      {"http://user:pw@host.example:81", "host.example", 81},
      {"http://[::1]:8080/x", "::1", 8080},
      {"http://[::1]/x", "::1", 80},
      {"host.example/x?y", "host.example", 80},
  };
  for (const Case& c : cases) {
    std::string host;
    int port = 0;
    ASSERT_TRUE(zarnok::SystemProxy::hostOf(c.address, host, port)) << c.address;
    EXPECT_EQ(host, c.host) << c.address;
    EXPECT_EQ(port, c.port) << c.address;
  }
}

TEST(SystemProxy, NoProxyBeforeNO_PROXYMakesTheClientDirect) {
  unsetenv("HTTP_PROXY");
  setenv("http_proxy", "http://proxy.example:3128/", 1);
  setenv("NO_PROXY", "elsewhere.example", 1);
  tamsa::String page("http://www.zarnok.example/downloadsite.html");
  std::unique_ptr<tamsa::HttpClient> proxied(zarnok::createSystemHttpClient(&page));
  EXPECT_NE(proxied->getProxyHost(), nullptr) << "NO_PROXY does not name the page's host";
  setenv("NO_PROXY", ".zarnok.example", 1);
  std::unique_ptr<tamsa::HttpClient> direct(zarnok::createSystemHttpClient(&page));
  EXPECT_EQ(direct->getProxyHost(), nullptr);
  setenv("no_proxy", "elsewhere.example", 1);
  std::unique_ptr<tamsa::HttpClient> lowerFirst(zarnok::createSystemHttpClient(&page));
  EXPECT_NE(lowerFirst->getProxyHost(), nullptr) << "no_proxy is read before NO_PROXY";
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
  unsetenv("http_proxy");
}

} // namespace
