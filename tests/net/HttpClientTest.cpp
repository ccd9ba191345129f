// HttpClient: the request bytes on the wire, direct (a server on port 80 of 127.0.0.1) and through
// a proxy (a server on any port), the URL splitting, and reading the response.

#include "io/InputStream.h"
#include "lang/IOException.h"
#include "lang/StringBuffer.h"
#include "lang/WsaIOException.h"
#include "net/HttpClient.h"
#include "net/SocketLibrary.h"
#include "tests/net/LoopbackServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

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
    std::unique_ptr<tamsa::StringBuffer, void (*)(tamsa::StringBuffer*)> line(
        connection->getReader()->readLine(1024), [](tamsa::StringBuffer* text) {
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
  if (!fixture::privateNetwork()) {
    GTEST_SKIP() << "port 80 is bound only in a private network namespace";
  }
  fixture::LoopbackServer server(fixture::LoopbackServer::http(RESPONSE), 80);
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
  fixture::LoopbackServer proxy(fixture::LoopbackServer::http(RESPONSE));
  String proxyHost("127.0.0.1");
  HttpClient client(nullptr, &proxyHost, proxy.port());
  struct Case {
    const char* url;
    const char* host;
  };
  const Case cases[] = {
      {"http://www.zarnok.example/downloadsite.html", "www.zarnok.example"},
      {"www.zarnok.example/a/b.html", "www.zarnok.example"},
      {"http://www.zarnok.example", "www.zarnok.example"},
      {"HTTP://www.zarnok.example/x", "HTTP:"},
      {"http://www.zarnok.example:8080/x", "www.zarnok.example:8080"},
      {"http://user@Mixed.Case/", "user@Mixed.Case"},
  };
  std::size_t connection = 0;
  for (const Case& c : cases) {
    String url(c.url);
    std::vector<std::string> lines = readAll(client.get(&url));
    EXPECT_EQ(proxy.request(connection++, 5000), expectedRequest(c.url, c.host)) << c.url;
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
    fixture::LoopbackServer server(fixture::LoopbackServer::http(c.response));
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
  HttpClient refused(nullptr, &proxyHost, fixture::LoopbackServer::closedPort());
  EXPECT_EQ(failureCode(refused, "http://www.zarnok.example/downloadsite.html"), 10061);
  EXPECT_EQ(tamsa::socketLibraryCount.count, 0);
  if (!fixture::privateNetwork()) {
    GTEST_SKIP() << "names that must not resolve are looked up only in a private network namespace";
  }
  HttpClient direct;
  EXPECT_EQ(failureCode(direct, "http://nosuch.invalid/downloadsite.html"), 10022);
  EXPECT_EQ(failureCode(direct, "http://127.0.0.1:8080/downloadsite.html"), 10022) << "the port is part of the host";
  EXPECT_EQ(failureCode(direct, "HTTP://127.0.0.1/downloadsite.html"), 10022) << "the host is \"HTTP:\"";
  EXPECT_EQ(tamsa::socketLibraryCount.count, 0);
}

} // namespace
