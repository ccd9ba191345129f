// The page fetch of the real program in batch mode against real web servers and proxies from
// Debian (nginx, lighttpd, tinyproxy, squid), each started by the test with its own configuration,
// and against our page server for what no real server does on purpose: a connection held open
// after the body, a body cut short, a look at the request bytes. A page that is fetched gives its
// rows and exit code 0; every failure gives the failure message, exit code 1, no rows, and one
// line on standard error that says why.

#include "tests/e2e/RealServers.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tests/support/Program.h"
#include "tools/http-server/FixtureProcess.h"
#include "tools/icmp-responder/ResponderProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using support::LoopbackServer;

constexpr const char* FAILURE_TEXT = "計測できませんでした。Webが見ることができるかどうか確認してください。";
constexpr const char* HEADING = "名前\t略称\tアドレス\tftp 応答時間\r\n";
// One mirror whose name never resolves: it is "measured" at once, with no traffic.
constexpr const char* ROW = "Nowhere\tN\tnosuch.invalid\t見つかりません\r\n";

std::string page() { return support::mirrorListPage({{"N", "Nowhere", "nosuch.invalid"}}); }

// What one run of the program must give: the row (reason null), or the failure with a line on
// standard error that contains the reason.
struct Case {
  const char* what;
  std::string address;
  const char* reason;
  std::string proxy = ""; // "host\tport" of the proxy in the settings, or none
};

void expectRun(const Case& c) {
  std::string settings = "page\t" + c.address + "\nmode\tftp\nloop\t1\n";
  if (!c.proxy.empty()) {
    settings += "proxy\t" + c.proxy.substr(0, c.proxy.find('\t')) + "\nproxyport\t" +
                c.proxy.substr(c.proxy.find('\t') + 1) + "\n";
  }
  support::Run run = support::runProgram({"--batch"}, settings);
  ASSERT_TRUE(run.finished) << c.what << run.err;
  if (c.reason == nullptr) {
    EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
    EXPECT_EQ(run.out, std::string(HEADING) + ROW) << c.what;
    return;
  }
  EXPECT_EQ(run.exitCode, 1) << c.what;
  EXPECT_EQ(run.out, HEADING) << c.what << ": the rows kept, none";
  EXPECT_NE(run.err.find(FAILURE_TEXT), std::string::npos) << c.what << ": " << run.err;
  std::size_t at = run.err.find(c.reason);
  ASSERT_NE(at, std::string::npos) << c.what << ": " << run.err;
  std::size_t lineStart = at == 0 ? 0 : run.err.rfind('\n', at - 1) + 1;
  EXPECT_EQ(run.err.compare(lineStart, 16, "zarnok-mirrors: "), 0)
      << c.what << ": the reason is a line of its own: " << run.err;
}

class PageFetch : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::getenv("ZARNOK_NO_NETNS") != nullptr || !fixture::inPrivateNetworkNamespace()) {
      GTEST_SKIP() << "needs a private network namespace";
    }
    m_folder.write("www/downloadsite.html", page());
  }

  static void requireInstalled(const char* program) {
    if (!e2e::installed(program)) {
      GTEST_SKIP() << program << " is not installed (scripts/setup installs it)";
    }
  }

  e2e::TemporaryFolder m_folder;
};

// nginx answers statuses and redirects as its configuration says; the relative Location is sent
// as such (absolute_redirect off).
const char* NGINX_LOCATIONS = R"(    absolute_redirect off;
    location = /error.html { return 500; }
    location = /moved.html { return 301 http://127.0.0.1:8080/downloadsite.html; }
    location = /found.html { return 302 http://127.0.0.1/downloadsite.html; }
    location = /lists/relative.html { return 302 ../downloadsite.html; }
    location = /loop.html { return 302 /loop.html; }
    location = /elsewhere.html { return 302 ftp://127.0.0.1/downloadsite.html; }
    location = /secure.html { return 302 https://127.0.0.1/downloadsite.html; }
)";

TEST_F(PageFetch, NginxPagesStatusesAndRedirects) {
  requireInstalled(e2e::Nginx::PROGRAM);
  e2e::Nginx nginx(m_folder, {80, 8080}, NGINX_LOCATIONS);
  ASSERT_TRUE(nginx.ready()) << m_folder.read("nginx-error.log");
  const Case cases[] = {
      {"200", "http://127.0.0.1/downloadsite.html", nullptr},
      {"a page on port 8080", "http://127.0.0.1:8080/downloadsite.html", nullptr},
      {"301 to the page", "http://127.0.0.1/moved.html", nullptr},
      {"302 to the page", "http://127.0.0.1:8080/found.html", nullptr},
      {"a relative Location", "http://127.0.0.1/lists/relative.html", nullptr},
      {"404", "http://127.0.0.1/missing.html",
       "the page server 127.0.0.1 answered \"404 Not Found\" for http://127.0.0.1/missing.html"},
      {"500", "http://127.0.0.1:8080/error.html",
       "the page server 127.0.0.1:8080 answered \"500 Internal Server Error\""},
      {"a redirect loop", "http://127.0.0.1/loop.html",
       "the page server 127.0.0.1 answered \"302 Moved Temporarily\" for http://127.0.0.1/loop.html, its 6th redirect"},
      {"a redirect to ftp://", "http://127.0.0.1/elsewhere.html",
       "a redirect to ftp://127.0.0.1/downloadsite.html, which is not an http:// address"},
      {"a redirect to https://", "http://127.0.0.1/secure.html",
       "which is an https:// address: this program has no TLS"},
      {"nothing listens on the port", "http://127.0.0.1:81/downloadsite.html",
       "the page could not be fetched: the connection was refused\n"},
  };
  for (const Case& c : cases) {
    expectRun(c);
  }
  std::string log = m_folder.read("nginx-access.log");
  EXPECT_NE(log.find("\"GET /downloadsite.html HTTP/1.0\" 200"), std::string::npos) << log;
}

TEST_F(PageFetch, LighttpdPageNotFoundAndPort) {
  requireInstalled(e2e::Lighttpd::PROGRAM);
  e2e::Lighttpd lighttpd(m_folder, {80, 8080});
  ASSERT_TRUE(lighttpd.ready()) << m_folder.read("lighttpd.log") << m_folder.read("lighttpd-error.log");
  const Case cases[] = {
      {"200", "http://127.0.0.1/downloadsite.html", nullptr},
      {"a page on port 8080", "http://127.0.0.1:8080/downloadsite.html", nullptr},
      {"404", "http://127.0.0.1:8080/missing.html", "the page server 127.0.0.1:8080 answered \"404 Not Found\""},
  };
  for (const Case& c : cases) {
    expectRun(c);
  }
}

// tinyproxy in front of nginx: pages and redirects through the proxy, the proxy's own refusal and
// its answer for a page server that is not there. The proxy filters the host 127.0.0.5.
TEST_F(PageFetch, ThroughTinyproxy) {
  requireInstalled(e2e::Nginx::PROGRAM);
  requireInstalled(e2e::Tinyproxy::PROGRAM);
  e2e::Nginx nginx(m_folder, {80, 8080}, NGINX_LOCATIONS);
  ASSERT_TRUE(nginx.ready()) << m_folder.read("nginx-error.log");
  e2e::Tinyproxy proxy(m_folder, 8888, "127\\.0\\.0\\.5");
  ASSERT_TRUE(proxy.ready()) << m_folder.read("tinyproxy.log");
  const std::string via = "127.0.0.1\t8888";
  const Case cases[] = {
      {"200", "http://127.0.0.1/downloadsite.html", nullptr, via},
      {"a page on port 8080", "http://127.0.0.1:8080/downloadsite.html", nullptr, via},
      {"301 to the page on 8080", "http://127.0.0.1/moved.html", nullptr, via},
      {"a relative Location", "http://127.0.0.1/lists/relative.html", nullptr, via},
      {"404 passed on", "http://127.0.0.1/missing.html", "the proxy 127.0.0.1:8888 answered \"404 Not Found\"", via},
      {"403 from the proxy", "http://127.0.0.5/downloadsite.html",
       "the proxy 127.0.0.1:8888 answered \"403 Filtered\" for http://127.0.0.5/downloadsite.html", via},
      {"a dead page server behind the proxy", "http://127.0.0.1:81/downloadsite.html",
       "the proxy 127.0.0.1:8888 answered \"500 Unable to connect\"", via},
  };
  for (const Case& c : cases) {
    expectRun(c);
  }
  std::string log = m_folder.read("nginx-access.log");
  EXPECT_NE(log.find("\"GET /moved.html HTTP/1."), std::string::npos) << "the redirect came through the proxy: " << log;
}

TEST_F(PageFetch, ThroughSquid) {
  requireInstalled(e2e::Lighttpd::PROGRAM);
  requireInstalled(e2e::Squid::PROGRAM);
  if (e2e::inPartialUserNamespace()) {
    GTEST_SKIP() << "squid needs root: it runs only as a user of its own, which this user namespace does not map";
  }
  e2e::Lighttpd lighttpd(m_folder, {80, 8080});
  ASSERT_TRUE(lighttpd.ready()) << m_folder.read("lighttpd-error.log");
  e2e::Squid proxy(m_folder, 3128, "127.0.0.5");
  ASSERT_TRUE(proxy.ready()) << m_folder.read("squid.log");
  const std::string via = "127.0.0.1\t3128";
  const Case cases[] = {
      {"a page on port 8080", "http://127.0.0.1:8080/downloadsite.html", nullptr, via},
      {"403 from the proxy", "http://127.0.0.5/downloadsite.html",
       "the proxy 127.0.0.1:3128 answered \"403 Forbidden\"", via},
      {"a dead page server behind the proxy", "http://127.0.0.1:81/downloadsite.html",
       "the proxy 127.0.0.1:3128 answered \"503 Service Unavailable\"", via},
  };
  for (const Case& c : cases) {
    expectRun(c);
  }
}

// Addresses the program refuses before it sends anything.
TEST_F(PageFetch, AddressesThatCannotBeFetched) {
  LoopbackServer listener("127.0.0.1", 80, LoopbackServer::page(page()));
  ASSERT_TRUE(listener.listening());
  const Case cases[] = {
      {"https", "https://127.0.0.1/downloadsite.html",
       "the page address https://127.0.0.1/downloadsite.html is an https:// address: this program has no TLS"},
      {"port 0", "http://127.0.0.1:0/downloadsite.html",
       "the port in the page address's host \"127.0.0.1:0\" is not a number from 1 to 65535"},
      {"port 65536", "http://127.0.0.1:65536/downloadsite.html", "\"127.0.0.1:65536\" is not a number from 1 to 65535"},
      {"no digits", "http://127.0.0.1:http/downloadsite.html", "\"127.0.0.1:http\" is not a number from 1 to 65535"},
      {"through a proxy", "http://127.0.0.1:99999/downloadsite.html", "\"127.0.0.1:99999\" is not a number",
       "127.0.0.1\t80"},
  };
  for (const Case& c : cases) {
    expectRun(c);
  }
  EXPECT_TRUE(listener.requests().empty());
}

std::string pageFile(const e2e::TemporaryFolder& folder) { return folder.path() + "/www/downloadsite.html"; }

TEST_F(PageFetch, TheBodyEndsAtItsContentLengthOnAConnectionHeldOpen) {
  // After the page the server sends another row, outside the declared length, and never closes:
  // the program reads the page, not the row, and does not wait for the end of the connection (it
  // would fail with a time-out after 30 s).
  std::string after =
      m_folder.write("after.html", "<TR>\r\n <TD><NOBR>X</NOBR></TD>\r\n<TD><A HREF=\"http://x/\">Extra</A></TD>\r\n"
                                   "<TD><A HREF=\"ftp://x/\">nosuch.invalid</A></TD>\r\n</TR>\r\n");
  fixture::FixtureProcess server(
      "http-server", {"--file", pageFile(m_folder), "--after", after, "--mode", "hold-open", "127.0.0.1:80"});
  ASSERT_TRUE(server.ready()) << server.error();
  expectRun({"held open", "http://127.0.0.1/downloadsite.html", nullptr});
}

TEST_F(PageFetch, ABodyCutShortIsAFailureWithItsReason) {
  fixture::FixtureProcess server(
      "http-server", {"--file", pageFile(m_folder), "--mode", "close-mid-page", "--cut", "40", "127.0.0.1:80"});
  ASSERT_TRUE(server.ready()) << server.error();
  expectRun({"cut short", "http://127.0.0.1/downloadsite.html",
             ("the page ended after 40 of the " + std::to_string(page().size()) + " bytes its Content-Length declared")
                 .c_str()});
}

TEST_F(PageFetch, TheFragmentIsNeverSentAndThePortIsInTheHostHeader) {
  std::string record = m_folder.path() + "/requests";
  fixture::FixtureProcess server("http-server", {"--file", pageFile(m_folder), "--record", record, "127.0.0.1:8080"});
  ASSERT_TRUE(server.ready()) << server.error();
  expectRun({"fragment", "http://127.0.0.1:8080/downloadsite.html#mirrors", nullptr});
  EXPECT_EQ(m_folder.read("requests"),
            "GET /downloadsite.html HTTP/1.0\r\nHost: 127.0.0.1:8080\r\nUser-Agent: tamsa/net/HttpClient r1\r\n\r\n");
}

} // namespace

namespace {

// Whether curl, with the proxy variables given and nothing else of the test's environment, gets
// the page (status 200) from address.
bool curlGetsThePage(const std::map<std::string, std::string>& environment, const std::string& address) {
  std::string command = "env -i PATH=/usr/bin:/bin";
  for (const auto& [name, value] : environment) {
    command += " " + name + "='" + value + "'";
  }
  command += " curl -s -o /dev/null --max-time 10 -w '%{http_code}' '" + address + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return false;
  }
  char code[8] = {};
  std::size_t count = std::fread(code, 1, sizeof code - 1, pipe);
  pclose(pipe);
  return std::string(code, count) == "200";
}

// no_proxy and NO_PROXY as curl reads them, beside curl itself: the desktop's proxy is one that
// nothing listens on, so the page comes only when the list sends the program past it.
TEST_F(PageFetch, NoProxyAsCurlReadsIt) {
  requireInstalled(e2e::Nginx::PROGRAM);
  requireInstalled("/usr/bin/curl");
  e2e::Nginx nginx(m_folder, {80, 8080}, NGINX_LOCATIONS);
  ASSERT_TRUE(nginx.ready()) << m_folder.read("nginx-error.log");
  const std::string deadProxy = "http://127.0.0.1:9/";
  struct NoProxyCase {
    const char* what;
    const char* address;
    std::map<std::string, std::string> variables;
    bool direct;
  } cases[] = {
      {"no list", "http://127.0.0.1/downloadsite.html", {}, false},
      {"the address", "http://127.0.0.1/downloadsite.html", {{"no_proxy", "127.0.0.1"}}, true},
      {"every host", "http://127.0.0.1:8080/downloadsite.html", {{"no_proxy", "*"}}, true},
      {"its network", "http://127.0.0.1/downloadsite.html", {{"no_proxy", "192.0.2.1, 127.0.0.0/8"}}, true},
      {"another host", "http://127.0.0.1/downloadsite.html", {{"no_proxy", "127.0.0.2,example.com"}}, false},
      {"NO_PROXY", "http://127.0.0.1/downloadsite.html", {{"NO_PROXY", "127.0.0.1"}}, true},
      {"a name", "http://localhost/downloadsite.html", {{"no_proxy", "LOCALHOST"}}, true},
      {"a name with a dot", "http://localhost:8080/downloadsite.html", {{"no_proxy", ".localhost"}}, true},
      {"a longer name", "http://localhost/downloadsite.html", {{"no_proxy", "www.localhost"}}, false},
  };
  for (const NoProxyCase& c : cases) {
    std::map<std::string, std::string> environment = c.variables;
    environment["http_proxy"] = deadProxy;
    std::string settings = std::string("page\t") + c.address + "\nmode\tftp\nloop\t1\n";
    support::Run run = support::runProgram({"--batch"}, settings, environment);
    ASSERT_TRUE(run.finished) << c.what;
    EXPECT_EQ(run.exitCode, c.direct ? 0 : 1) << c.what << ": " << run.err;
    EXPECT_EQ(curlGetsThePage(environment, c.address), c.direct) << c.what << ": curl reads the list otherwise";
  }
  // A port in an entry names that port only (curl ignores such an entry, so it is not asked).
  for (const auto& [address, direct] : {std::pair{"http://127.0.0.1:8080/downloadsite.html", true},
                                        std::pair{"http://127.0.0.1/downloadsite.html", false}}) {
    std::string settings = std::string("page\t") + address + "\nmode\tftp\nloop\t1\n";
    support::Run run =
        support::runProgram({"--batch"}, settings, {{"http_proxy", deadProxy}, {"no_proxy", "127.0.0.1:8080"}});
    EXPECT_EQ(run.exitCode, direct ? 0 : 1) << address << ": " << run.err;
  }
}

} // namespace
