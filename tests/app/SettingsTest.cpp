#include "app/Settings.h"

#include "net/HttpConnection.h"
#include "net/SocketLibrary.h"
#include "tests/app/TempDirectory.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using support::LoopbackServer;

struct Read {
  std::string page;
  bool ftp;
  int loop;
  int timeout;
  std::unique_ptr<tamsa::HttpClient> client;
  int parallel;
};

Read readSettings(const std::string& file) {
  apptest::TempDirectory directory;
  std::string path = directory.write("qvsetting.txt", file);
  zarnok::Settings settings;
  settings.read(path.c_str());
  return {settings.getPageAddress().getBytes(),
          settings.isFtpMode(),
          settings.getLoop(),
          settings.getTimeout(),
          std::unique_ptr<tamsa::HttpClient>(settings.createHttpClient()),
          settings.getParallel()};
}

TEST(Settings, NoFileKeepsTheDefaults) {
  zarnok::Settings settings;
  settings.read("/nonexistent/qvsetting.txt");
  EXPECT_STREQ(settings.getPageAddress().getBytes(), ZARNOK_PAGE_ADDRESS);
  EXPECT_FALSE(settings.isFtpMode());
  EXPECT_EQ(settings.getLoop(), 3);
  EXPECT_EQ(settings.getTimeout(), 3000);
  EXPECT_EQ(settings.createHttpClient(), nullptr);
}

TEST(Settings, LoopIsClampedAndBadValuesKeepTheEarlierOne) {
  struct Case {
    const char* file;
    int loop;
  } cases[] = {
      {"loop\t12\n", 8},
      {"loop\t8\n", 8},
      {"loop\t0\n", 0},
      {"loop\t\n", 0},
      {"loop\t-1\n", 3},
      {"loop\t4294967295\n", 1},
      {"loop\t2147483648\n", 1},
      {"loop\t9\nloop\tabc\n", 8},
      {"loop\t5\r\nloop\t 6\r\n", 5},
      {"Loop\t5\n loop\t5\nloop 5\n", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readSettings(c.file).loop, c.loop) << c.file;
  }
}

TEST(Settings, ParallelIsClampedToOneTo256) {
  struct Case {
    const char* file;
    int parallel;
  } cases[] = {
      {"", 1},
      {"parallel\t16\n", 16},
      {"parallel\t256\n", 256},
      {"parallel\t257\n", 256},
      {"parallel\t0\n", 1},
      {"parallel\t\n", 1},
      {"parallel\t4294967295\n", 1},
      {"parallel\t8\nparallel\t-3\n", 8},
      {"parallel\t8\nparallel 4\nParallel\t4\n", 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readSettings(c.file).parallel, c.parallel) << c.file;
  }
}

TEST(Settings, TimeoutModeAndPage) {
  Read empty = readSettings("timeout\t\n");
  EXPECT_EQ(empty.timeout, 0);
  EXPECT_EQ(readSettings("timeout\t1500\ntimeout\t 200\n").timeout, 1500);
  // Past the cap, and wrapped past 2147483647 below 0, a time-out counts as the cap: neither can
  // hold a silent mirror for days, or turn an answered echo into a time-out.
  struct TimeoutCase {
    const char* file;
    int timeout;
  } timeouts[] = {
      {"timeout\t0\n", 0},
      {"timeout\t60000\n", 60000},
      {"timeout\t60001\n", 60000},
      {"timeout\t2147483647\n", 60000},
      {"timeout\t4294967295\n", 60000},
      {"timeout\t2147483648\n", 60000},
      {"timeout\t4294967396\n", 100},
  };
  for (const TimeoutCase& c : timeouts) {
    EXPECT_EQ(readSettings(c.file).timeout, c.timeout) << c.file;
  }

  struct ModeCase {
    const char* file;
    bool ftp;
  } modes[] = {
      {"mode\tftp\n", true},
      {"mode\tFTP\n", false},
      {"mode\tftp \n", false},
      {"mode\tping\n", false},
      {"mode\tftp\nmode\tping\n", true},
      {"mode\tftp\r\n", true},
      {"comment mode\tftp\n", false},
  };
  for (const ModeCase& c : modes) {
    EXPECT_EQ(readSettings(c.file).ftp, c.ftp) << c.file;
  }

  EXPECT_EQ(readSettings("page\thttp://127.0.0.5/list.html\n").page, "http://127.0.0.5/list.html");
  EXPECT_EQ(readSettings("page\thttp://a/\npage\t\n").page, "http://a/");
  EXPECT_EQ(readSettings("page\t\n").page, ZARNOK_PAGE_ADDRESS);
}

TEST(Settings, ProxyOnlyWithHostAndPositivePort) {
  struct Case {
    const char* file;
    bool proxy;
  } cases[] = {
      {"proxy\tproxy.example\n", false},
      {"proxy\tproxy.example\nproxyport\t0\n", false},
      {"proxy\tproxy.example\nproxyport\tx80\n", false},
      {"proxyport\t8080\n", false},
      {"proxy\t\nproxyport\t8080\n", false},
      {"proxyport\t8080\nproxy\tproxy.example\n", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readSettings(c.file).client != nullptr, c.proxy) << c.file;
  }
}

TEST(Settings, TheLaterProxyHostIsUsed) {
  tamsa::startSocketLibrary();
  LoopbackServer proxy(LoopbackServer::http("HTTP/1.0 200 OK\r\n\r\nbody\r\n"));
  Read read = readSettings("proxy\tfirst.invalid\nproxy\t127.0.0.1\nproxyport\t" + std::to_string(proxy.port()) + "\n");
  ASSERT_NE(read.client, nullptr);
  tamsa::String address("http://www.zarnok.example/downloadsite.html");
  std::unique_ptr<tamsa::HttpConnection> connection(read.client->get(&address));
  connection->getInputStream()->close();
  std::string request = proxy.request(0, 20000);
  EXPECT_EQ(request.substr(0, request.find("\r\n")), "GET http://www.zarnok.example/downloadsite.html HTTP/1.0");
  tamsa::stopSocketLibrary();
}

} // namespace
