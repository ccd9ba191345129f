// HttpClient: the request bytes on the wire, direct (a server on port 80 of 127.0.0.1, or on the
// port the URL names) and through a proxy (a server on any port), the URL splitting, reading the
// response up to its end, and fetch's statuses and redirects.

#include "io/InputStream.h"
#include "lang/IOException.h"
#include "lang/StringBuffer.h"
#include "lang/WsaIOException.h"
#include "net/HttpClient.h"
#include "net/HttpException.h"
#include "net/SocketLibrary.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using support::LoopbackServer;

using tamsa::HttpClient;
using tamsa::HttpConnection;
using tamsa::String;

const std::string RESPONSE = "HTTP/1.0 404 Not Found\r\nContent-Length: 15\r\n\r\n<tr>\r\nlast line";

std::string expectedRequest(const std::string& target, const std::string& host) {
  return "GET " + target + " HTTP/1.0\r\nHost: " + host + "\r\nUser-Agent: tamsa/net/HttpClient r1\r\n\r\n";
}

// Reads every line of the response, closes the socket through the input stream and destroys the
// connection, the way callers use it.
std::vector<std::string> readAll(HttpConnection* raw) {
  std::unique_ptr<HttpConnection> connection(raw);
  std::vector<std::string> lines;
  for (;;) {
    std::unique_ptr<tamsa::StringBuffer, void (*)(tamsa::StringBuffer*)> line(connection->getReader()->readLine(1024),
                                                                              [](tamsa::StringBuffer* text) {
                                                                                if (text != nullptr) {
                                                                                  text->release();
                                                                                }
                                                                              });
    if (line == nullptr) {
      break;
    }
    lines.emplace_back(line->getBytes(), static_cast<std::size_t>(line->length()));
  }
  connection->getInputStream()->close();
  return lines;
}

int failureCode(HttpClient& client, const char* url) {
  String text(url);
  try {
    readAll(client.get(&text));
  } catch (tamsa::IOException* raised) {
    std::unique_ptr<tamsa::IOException> failure(raised);
    EXPECT_NE(dynamic_cast<tamsa::WsaIOException*>(raised), nullptr);
    return failure->getCode();
  }
  ADD_FAILURE() << "no exception for " << url;
  return 0;
}

TEST(HttpClient, DirectRequestSendsThePathAndReadsTheWholeResponseAsLines) {
  if (!support::inPrivateNetwork()) {
    GTEST_SKIP() << "port 80 is bound only in a private network namespace";
  }
  LoopbackServer server("127.0.0.1", 80, LoopbackServer::http(RESPONSE));
  HttpClient client;
  String url("http://127.0.0.1/downloadsite.html");
  std::vector<std::string> lines = readAll(client.get(&url));
  EXPECT_EQ(server.request(0, 5000), expectedRequest("/downloadsite.html", "127.0.0.1"));
  EXPECT_EQ(lines, (std::vector<std::string>{"HTTP/1.0 404 Not Found", "Content-Length: 15", "", "<tr>", "last line"}));

  String bare("127.0.0.1");
  readAll(client.get(&bare));
  EXPECT_EQ(server.request(1, 5000), expectedRequest("/", "127.0.0.1")) << "a second get with the same client";
  EXPECT_EQ(tamsa::socketLibraryCount.count, 0);
}

TEST(HttpClient, ProxyGetsTheWholeUrlAndTheUrlsHostPart) {
  LoopbackServer proxy(LoopbackServer::http(RESPONSE));
  String proxyHost("127.0.0.1");
  HttpClient client(nullptr, &proxyHost, proxy.port());
  struct Case {
    const char* url;
    const char* host;
    const char* target = nullptr; // the URL itself unless given
  };
  const Case cases[] = {
      {"http://www.zarnok.example/downloadsite.html", "www.zarnok.example"},
      {"www.zarnok.example/a/b.html", "www.zarnok.example"},
      {"http://www.zarnok.example", "www.zarnok.example"},
      {"HTTP://www.zarnok.example/x", "HTTP:"},
      {"http://www.zarnok.example:8080/x", "www.zarnok.example:8080"},
      {"http://Mixed.Case/", "Mixed.Case"},
      // User information is never sent, not even to the proxy.
      {"http://user@Mixed.Case/", "Mixed.Case", "http://Mixed.Case/"},
      {"http://user:pass@word@www.zarnok.example:8080", "www.zarnok.example:8080", "http://www.zarnok.example:8080"},
      {"http://[2001:db8::1]:8080/x", "[2001:db8::1]:8080"},
      {"http://[fe80::1%25lo]/x", "[fe80::1%25lo]"},
  };
  std::size_t connection = 0;
  for (const Case& c : cases) {
    String url(c.url);
    std::vector<std::string> lines = readAll(client.get(&url));
    EXPECT_EQ(proxy.request(connection++, 5000), expectedRequest(c.target != nullptr ? c.target : c.url, c.host))
        << c.url;
    EXPECT_EQ(lines.size(), 5U);
  }
}

TEST(HttpClient, ABodyCutShortOfItsContentLengthRaisesIOExceptionAfterTheLinesThatArrived) {
  struct Case {
    const char* response;
    bool cut;
  };
  const Case cases[] = {
      {"HTTP/1.0 200 OK\r\nContent-Length: 15\r\n\r\n<tr>\r\nlast line", false},
      {"HTTP/1.0 200 OK\r\ncontent-length:  16 \r\n\r\n<tr>\r\nlast line", true},
      {"HTTP/1.0 200 OK\nContent-Length: 9000\n\n<tr>\r\nlast line", true},
      // Without a usable length the body ends where the connection ends.
      {"HTTP/1.0 200 OK\r\n\r\n<tr>\r\nlast line", false},
      {"HTTP/1.0 200 OK\r\nX-Content-Length: 9000\r\n\r\n<tr>\r\nlast line", false},
      {"HTTP/1.0 200 OK\r\nContent-Length: 9000x\r\n\r\n<tr>\r\nlast line", false},
      {"HTTP/1.0 200 OK\r\n\r\nContent-Length: 9000\r\nlast line", false},
  };
  for (const Case& c : cases) {
    LoopbackServer server(LoopbackServer::http(c.response));
    String proxyHost("127.0.0.1");
    HttpClient client(nullptr, &proxyHost, server.port());
    String url("http://www.zarnok.example/downloadsite.html");
    std::unique_ptr<HttpConnection> connection(client.get(&url));
    std::vector<std::string> lines;
    std::unique_ptr<tamsa::IOException> failure;
    try {
      while (tamsa::StringBuffer* line = connection->getReader()->readLine(1024)) {
        lines.emplace_back(line->getBytes(), static_cast<std::size_t>(line->length()));
        line->release();
      }
    } catch (tamsa::IOException* raised) {
      failure.reset(raised);
    }
    connection->getInputStream()->close();
    ASSERT_EQ(failure != nullptr, c.cut) << c.response;
    EXPECT_EQ(lines.back(), c.cut ? "<tr>" : "last line") << c.response;
    if (failure) {
      EXPECT_EQ(failure->getCode(), -1);
      EXPECT_STREQ(failure->getMessage(), "response cut short");
    }
  }
}

TEST(HttpClient, UserAgentAndProxyAreCopies) {
  String agent("probe/1");
  String proxyHost("proxy.example");
  HttpClient client(&agent, &proxyHost, 8080);
  EXPECT_NE(client.getUserAgent(), &agent);
  EXPECT_TRUE(client.getUserAgent()->equals("probe/1", 7));
  EXPECT_TRUE(client.getProxyHost()->equals("proxy.example", 13));
  EXPECT_EQ(client.getProxyPort(), 8080);
  HttpClient plain;
  EXPECT_TRUE(plain.getUserAgent()->equals("tamsa/net/HttpClient r1", 23));
  EXPECT_EQ(plain.getProxyHost(), nullptr);
}

TEST(HttpClient, ConnectFailuresPassOnWithTheSocketLibraryReleased) {
  String proxyHost("127.0.0.1");
  HttpClient refused(nullptr, &proxyHost, LoopbackServer::closedPort());
  EXPECT_EQ(failureCode(refused, "http://www.zarnok.example/downloadsite.html"), 10061);
  EXPECT_EQ(tamsa::socketLibraryCount.count, 0);
  if (!support::inPrivateNetwork()) {
    GTEST_SKIP() << "names that must not resolve are looked up only in a private network namespace";
  }
  HttpClient direct;
  EXPECT_EQ(failureCode(direct, "http://nosuch.invalid/downloadsite.html"), 10022);
  EXPECT_EQ(failureCode(direct, "nosuch.invalid:8080/downloadsite.html"), 10022) << "the name without its port";
  EXPECT_EQ(tamsa::socketLibraryCount.count, 0);
}

// The reason of the HttpException a call raises; "" (and a test failure) when it raises none.
template <typename Call>
std::string reasonOf(Call call, const std::string& what) {
  try {
    call();
  } catch (tamsa::HttpException* raised) {
    std::unique_ptr<tamsa::HttpException> failure(raised);
    EXPECT_STREQ(failure->getMessage(), "page not fetched") << what;
    return failure->getReason();
  }
  ADD_FAILURE() << "no HttpException for " << what;
  return "";
}

TEST(HttpClient, APortInTheUrlIsConnectedToAndSentAsGivenWithoutTheFragment) {
  LoopbackServer server(LoopbackServer::http(RESPONSE));
  std::string host = "127.0.0.1:" + std::to_string(server.port());
  HttpClient direct;
  String url(("http://" + host + "/a/b.html#mirrors").c_str());
  EXPECT_EQ(readAll(direct.get(&url)).size(), 5U);
  EXPECT_EQ(server.request(0, 5000), expectedRequest("/a/b.html", host));
  String bare((host + "#top").c_str());
  readAll(direct.get(&bare));
  EXPECT_EQ(server.request(1, 5000), expectedRequest("/", host)) << "without a scheme or a path";
  String doubled((host + "//list.html").c_str());
  readAll(direct.get(&doubled));
  EXPECT_EQ(server.request(2, 5000), expectedRequest("//list.html", host)) << "a host and port are not a scheme";

  String proxyHost("127.0.0.1");
  HttpClient proxied(nullptr, &proxyHost, server.port());
  String far("http://www.zarnok.example:8080/x.html?a=1#b");
  readAll(proxied.get(&far));
  EXPECT_EQ(server.request(3, 5000),
            expectedRequest("http://www.zarnok.example:8080/x.html?a=1", "www.zarnok.example:8080"));
  EXPECT_EQ(server.connections(), 4U);
}

TEST(HttpClient, AddressesThatCannotBeFetchedSayWhyBeforeAnyConnection) {
  LoopbackServer proxy(LoopbackServer::http(RESPONSE));
  String proxyHost("127.0.0.1");
  HttpClient proxied(nullptr, &proxyHost, proxy.port());
  HttpClient direct;
  struct Case {
    const char* url;
    bool throughProxy;
    const char* reason;
  };
  const Case cases[] = {
      {"http://127.0.0.1:0/x", false,
       "the port in the page address's host \"127.0.0.1:0\" is not a number from 1 to 65535"},
      {"http://127.0.0.1:65536/x", false, "\"127.0.0.1:65536\" is not a number"},
      {"http://127.0.0.1:/x", false, "\"127.0.0.1:\" is not a number"},
      {"http://127.0.0.1:8o/x", false, "\"127.0.0.1:8o\""},
      {"http://127.0.0.1:-80/x", false, "\"127.0.0.1:-80\""},
      {"http://127.0.0.1:000000000000000080000/x", false, "is not a number from 1 to 65535"},
      {"http://www.zarnok.example:99999/x", true, "\"www.zarnok.example:99999\" is not a number"},
      {"https://127.0.0.1/x", false,
       "the page address https://127.0.0.1/x is an https:// address: this program has no TLS"},
      {"HTTPS://www.zarnok.example/x", true, "is an https:// address: this program has no TLS"},
      {"ftp://127.0.0.1/x", false, "the page address ftp://127.0.0.1/x is not an http:// address"},
      {"HTTP://127.0.0.1/x", false, "is not an http:// address"},
      {"http://127.0.0.1:8\x1b[2J/x", false, "\"127.0.0.1:8?[2J\""},
  };
  for (const Case& c : cases) {
    String url(c.url);
    HttpClient& client = c.throughProxy ? proxied : direct;
    std::string reason = reasonOf([&] { readAll(client.fetch(&url)); }, c.url);
    EXPECT_NE(reason.find(c.reason), std::string::npos) << c.url << ": " << reason;
  }
  EXPECT_EQ(proxy.connections(), 0U);
  EXPECT_EQ(tamsa::socketLibraryCount.count, 0);
}

TEST(HttpClient, FetchTakesTwoHundredsAndPagesWithoutAStatusLineAndRefusesOtherStatuses) {
  struct Case {
    const char* response;
    const char* reason; // null: the page is read, from its first line
  };
  const Case cases[] = {
      {"HTTP/1.0 200 OK\r\n\r\n<tr>\r\nlast line", nullptr},
      {"HTTP/1.1 204 No Content\r\n\r\n", nullptr},
      {"HTTP/1.1 299\r\n\r\n", nullptr},
      {"<tr>\r\nlast line", nullptr},
      {"HTTP/1.0 2000 OK\r\n\r\n<tr>", nullptr},
      {"", nullptr},
      {"HTTP/1.0 404 Not Found\r\nContent-Length: 4\r\n\r\n<tr>",
       "answered \"404 Not Found\" for http://www.zarnok.example/d.html"},
      {"HTTP/1.1 500 Internal Server Error\r\n\r\n", "answered \"500 Internal Server Error\""},
      {"HTTP/1.0 199 Early\r\n\r\n", "answered \"199 Early\""},
      {"HTTP/1.0 300 Multiple Choices\r\nLocation: /a\r\n\r\n", "answered \"300 Multiple Choices\""},
      {"HTTP/1.0 304 Not Modified\r\n\r\n", "answered \"304 Not Modified\""},
      {"HTTP/1.0 403 \x1b]0;owned\x07\r\n\r\n", "answered \"403 ?]0;owned?\""},
      {"HTTP/1.0 302 Found\r\n\r\n",
       "answered \"302 Found\" for http://www.zarnok.example/d.html, a redirect without a Location"},
      {"HTTP/1.0 301 Moved\r\nLocation:   \r\n\r\n", "a redirect without a Location"},
      {"HTTP/1.0 302 Found\r\nLocation: ftp://files.example/d.html\r\n\r\n",
       "a redirect to ftp://files.example/d.html, which is not an http:// address"},
      {"HTTP/1.0 307 Temporary Redirect\r\nlocation: https://secure.example/\r\n\r\n",
       "a redirect to https://secure.example/, which is an https:// address: this program has no TLS"},
      {"HTTP/1.0 308 Permanent Redirect\r\nLocation: /a b\r\n\r\n",
       "a redirect to \"/a b\", which is not a usable address"},
      {"HTTP/1.0 302 Found\r\nLocation: /a\rHost: evil\r\n\r\n", "a redirect to \"/a?Host: evil\""},
  };
  for (const Case& c : cases) {
    LoopbackServer proxy(LoopbackServer::http(c.response));
    String proxyHost("127.0.0.1");
    HttpClient client(nullptr, &proxyHost, proxy.port());
    String url("http://www.zarnok.example/d.html#rows");
    if (c.reason == nullptr) {
      std::vector<std::string> lines = readAll(client.fetch(&url));
      std::string response = c.response;
      EXPECT_EQ(lines.empty() ? "" : lines.front(), response.substr(0, response.find("\r\n"))) << c.response;
    } else {
      std::string reason = reasonOf([&] { readAll(client.fetch(&url)); }, c.response);
      EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
      EXPECT_NE(reason.find("the proxy 127.0.0.1:" + std::to_string(proxy.port())), std::string::npos) << reason;
    }
    EXPECT_EQ(proxy.request(0, 5000), expectedRequest("http://www.zarnok.example/d.html", "www.zarnok.example"));
    EXPECT_EQ(proxy.connections(), 1U) << c.response;
  }
}

TEST(HttpClient, RedirectsAreFollowedFromAbsoluteAndRelativeLocationsAtMostFiveTimes) {
  LoopbackServer page(LoopbackServer::http("HTTP/1.0 200 OK\r\n\r\n<tr>\r\nlast line"));
  std::string pageHost = "127.0.0.1:" + std::to_string(page.port());
  LoopbackServer moved(LoopbackServer::http("HTTP/1.1 301 Moved Permanently\r\nLocation: http://" + pageHost +
                                            "/new/list.html#top\r\nContent-Length: 0\r\n\r\n"));
  std::string movedHost = "127.0.0.1:" + std::to_string(moved.port());
  HttpClient direct;
  String url(("http://" + movedHost + "/old/list.html").c_str());
  EXPECT_EQ(readAll(direct.fetch(&url)), (std::vector<std::string>{"HTTP/1.0 200 OK", "", "<tr>", "last line"}));
  EXPECT_EQ(moved.request(0, 5000), expectedRequest("/old/list.html", movedHost));
  EXPECT_EQ(page.request(0, 5000), expectedRequest("/new/list.html", pageHost));

  // A relative Location that leads back to the same server, over and over: five redirects are
  // followed, each resolved against the address before it, and the sixth fails.
  struct Case {
    const char* location;
    const char* targets[6];
  };
  const Case cases[] = {
      {"next.html?n=1",
       {"/a/b/start.html", "/a/b/next.html?n=1", "/a/b/next.html?n=1", "/a/b/next.html?n=1", "/a/b/next.html?n=1",
        "/a/b/next.html?n=1"}},
      {"../up.html", {"/a/b/start.html", "/a/up.html", "/up.html", "/up.html", "/up.html", "/up.html"}},
      {"/x/./y/../z/", {"/a/b/start.html", "/x/z/", "/x/z/", "/x/z/", "/x/z/", "/x/z/"}},
      {"?page=2",
       {"/a/b/start.html", "/a/b/start.html?page=2", "/a/b/start.html?page=2", "/a/b/start.html?page=2",
        "/a/b/start.html?page=2", "/a/b/start.html?page=2"}},
  };
  for (const Case& c : cases) {
    LoopbackServer loop(
        LoopbackServer::http(std::string("HTTP/1.0 302 Found\r\nLocation: ") + c.location + "\r\n\r\n"));
    std::string host = "127.0.0.1:" + std::to_string(loop.port());
    String start(("http://" + host + "/a/b/start.html").c_str());
    std::string reason = reasonOf([&] { readAll(direct.fetch(&start)); }, c.location);
    EXPECT_NE(reason.find("the page server " + host + " answered \"302 Found\""), std::string::npos) << reason;
    EXPECT_NE(reason.find("6th redirect; the program follows at most 5"), std::string::npos) << reason;
    for (std::size_t hop = 0; hop < 6; ++hop) {
      EXPECT_EQ(loop.request(hop, 5000), expectedRequest(c.targets[hop], host)) << c.location << " " << hop;
    }
    EXPECT_EQ(loop.connections(), 6U) << c.location;
  }

  // Through a proxy every redirect goes to the proxy again, as a whole URL.
  LoopbackServer proxy(LoopbackServer::http("HTTP/1.0 303 See Other\r\nLocation: //b.example:81/p\r\n\r\n"));
  String proxyHost("127.0.0.1");
  HttpClient proxied(nullptr, &proxyHost, proxy.port());
  String far("http://a.example/q");
  reasonOf([&] { readAll(proxied.fetch(&far)); }, far.getBytes());
  EXPECT_EQ(proxy.request(0, 5000), expectedRequest("http://a.example/q", "a.example"));
  EXPECT_EQ(proxy.request(1, 5000), expectedRequest("http://b.example:81/p", "b.example:81"));
  EXPECT_EQ(proxy.connections(), 6U);
}

TEST(HttpClient, ABodyEndsAtItsContentLengthThoughTheConnectionStaysOpen) {
  // The server sends more than the declared body and keeps the connection open: the reader meets
  // the end after the declared bytes, without waiting for the server (the socket's time-out would
  // fail the read after 30 s).
  LoopbackServer server([](LoopbackServer::Connection& connection) {
    connection.readRequestHead();
    connection.send("HTTP/1.0 200 OK\r\nContent-Length: 6\r\n\r\n<tr>\r\n<TR>\r\nnot the page");
    connection.holdOpen();
  });
  String proxyHost("127.0.0.1");
  HttpClient client(nullptr, &proxyHost, server.port());
  String url("http://www.zarnok.example/downloadsite.html");
  EXPECT_EQ(readAll(client.fetch(&url)),
            (std::vector<std::string>{"HTTP/1.0 200 OK", "Content-Length: 6", "", "<tr>"}));
}

// A server that sends a byte every 50 ms never lets one receive wait long, yet the fetch has one
// deadline from its start: the read of the page fails with the time-out once it has passed.
TEST(HttpClient, AFetchHasOneDeadlineThatATricklingServerCannotPutOff) {
  LoopbackServer server([](LoopbackServer::Connection& connection) {
    connection.readRequestHead();
    if (!connection.send("HTTP/1.0 200 OK\r\n\r\n")) {
      return;
    }
    for (int byte = 0; byte < 400 && connection.pause(50) && connection.send("x"); ++byte) {
    }
  });
  String proxyHost("127.0.0.1");
  HttpClient client(nullptr, &proxyHost, server.port());
  client.setFetchTimeout(1000);
  String url("http://www.zarnok.example/downloadsite.html");
  auto started = std::chrono::steady_clock::now();
  try {
    readAll(client.fetch(&url));
    ADD_FAILURE() << "the page was read to its end";
  } catch (tamsa::IOException* raised) {
    std::unique_ptr<tamsa::IOException> failure(raised);
    EXPECT_EQ(failure->getCode(), -1) << "a time-out";
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_GE(seconds, 0.95);
  EXPECT_LT(seconds, 10.0) << "the deadline restarted with the bytes";
  EXPECT_EQ(tamsa::socketLibraryCount.count, 0);
}

} // namespace

// An IPv6 page server in brackets, directly: the socket goes to the address, the Host header keeps
// the brackets. Brackets that are not closed, or followed by anything but a port, are refused.
TEST(HttpClient, FetchesFromAnIpv6ServerInBrackets) {
  LoopbackServer server("::1", 0, LoopbackServer::http(RESPONSE));
  if (server.port() <= 0) {
    GTEST_SKIP() << "no IPv6 loopback address here";
  }
  HttpClient client;
  std::string host = "[::1]:" + std::to_string(server.port());
  String url(("http://" + host + "/downloadsite.html").c_str());
  std::vector<std::string> lines = readAll(client.get(&url));
  EXPECT_EQ(server.request(0, 5000),
            "GET /downloadsite.html HTTP/1.0\r\nHost: " + host + "\r\nUser-Agent: tamsa/net/HttpClient r1\r\n\r\n");
  EXPECT_EQ(lines.size(), 5U);
  for (const char* bad : {"http://[::1/x", "http://[::1]x/", "http://[::1]:0/", "http://[www.zarnok.example]/"}) {
    String refused(bad);
    try {
      delete client.get(&refused);
      ADD_FAILURE() << bad;
    } catch (tamsa::IOException* failure) {
      std::unique_ptr<tamsa::IOException> owned(failure);
      EXPECT_TRUE(dynamic_cast<tamsa::HttpException*>(failure) != nullptr || failure->getCode() == 10022) << bad;
    }
  }
}
