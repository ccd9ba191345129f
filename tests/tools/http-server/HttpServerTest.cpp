/*
 * Runs the http-server program as a separate process and checks, byte for byte, what it sends and
 * what it reports. The serving tests give it port 0, so that the system picks a free port, and
 * connect a Client to the port FixtureProcess reports. The server's own lines, "request N" and
 * "closed N" with a byte count, show how far it has come, so tests wait for them instead of
 * sleeping. HttpServerFixture supplies the page to serve and the paths, and builds the response
 * head the tests expect.
 */
#include "tools/http-server/FixtureProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A plain loopback client socket, closed on destruction.
class Client {
public:
  explicit Client(int port) {
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The result is only kept here; a test that cares asks connected().
    m_connected = connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Client() { close(m_socket); }

  bool connected() const { return m_connected; }
  void send(const std::string& bytes) {
    // MSG_NOSIGNAL turns a send to a closed connection into an error that fails the assertion,
    // where SIGPIPE would end the whole test program. A partial send fails it too.
    ASSERT_EQ(::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }

  // Everything until the end of the stream, a failure (errno kept in failure) or timeout ms of silence.
  std::string receiveAll(int timeoutMilliseconds, int* failure = nullptr) {
    std::string bytes;
    for (;;) {
      pollfd entry{m_socket, POLLIN, 0};
      // The time-out starts anew for each chunk, so it limits silence and not the whole transfer.
      // On this path failure is left as the caller set it.
      if (poll(&entry, 1, timeoutMilliseconds) <= 0) {
        m_timedOut = true;
        return bytes;
      }
      char chunk[4096];
      ssize_t received = recv(m_socket, chunk, sizeof chunk, 0);
      // 0 is the orderly end of the stream and -1 an error such as ECONNRESET. What arrived before
      // either is still returned.
      if (received <= 0) {
        if (failure != nullptr) {
          *failure = received < 0 ? errno : 0;
        }
        return bytes;
      }
      bytes.append(chunk, static_cast<std::size_t>(received));
    }
  }
  bool timedOut() const { return m_timedOut; }

private:
  int m_socket;
  bool m_connected = false;
  bool m_timedOut = false;
};

class HttpServerFixture : public testing::Test {
protected:
  void SetUp() override {
    // Only a prefix for file names; no directory is made. The process id and the test's name keep
    // tests that run side by side from sharing files.
    m_directory = testing::TempDir() + "http-server-" + std::to_string(getpid()) + "-" +
                  testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string page = "<html>\r\n<tr><td>one</td></tr>\r\n<tr><td>two</td></tr>\r\n</html>";
    // The temporary stream is closed at the end of this statement, so the whole page is on disk
    // before a test starts the server.
    std::ofstream(m_directory + ".page", std::ios::binary) << page;
    m_page = page;
    // A record left over from an earlier run must not be taken for this test's.
    std::remove(recordPath().c_str());
  }
  void TearDown() override {
    std::remove(recordPath().c_str());
    std::remove((m_directory + ".page").c_str());
  }

  std::string pagePath() const { return m_directory + ".page"; }
  std::string recordPath() const { return m_directory + ".record"; }
  // A record that does not exist reads as an empty string.
  std::string recorded() const {
    std::ifstream file(recordPath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  // The exact head expected, with nothing before, between or after these fields. The page is 61
  // bytes long, which gives "Content-Length: 61".
  std::string header() const {
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(m_page.size()) +
           "\r\n\r\n";
  }

  std::string m_directory;
  std::string m_page;
};

// Names the full URL in its first line, as a client does when it talks to a proxy. It is 86 bytes
// long.
const std::string proxyRequest = "GET http://www.zarnok.example/downloadsite.html HTTP/1.0\r\n"
                                 "Host: www.zarnok.example\r\n\r\n";

TEST_F(HttpServerFixture, ServesThePageAndRecordsEveryByteTheClientSent) {
  fixture::FixtureProcess server("http-server", {"--file", pagePath(), "--record", recordPath(), "127.0.0.1:0"});
  ASSERT_TRUE(server.ready()) << server.error();
  // Bytes after the blank line (a stray NUL here) are the client's too, and are kept.
  const std::string sent = proxyRequest + std::string("\0", 1);
  {
    Client client(server.port());
    ASSERT_TRUE(client.connected());
    client.send(sent);
    EXPECT_EQ(client.receiveAll(5000), header() + m_page);
    EXPECT_FALSE(client.timedOut());
  }
  EXPECT_EQ(server.waitForLine("request 1", 5000), "request 1");
  // The client has been closed by the end of its block, which lets the server report the total: 86
  // bytes of request and the NUL make "closed 1 87". Waiting for this line before reading the
  // record keeps the test from looking too early.
  EXPECT_EQ(server.waitForLine("closed 1", 5000), "closed 1 " + std::to_string(sent.size()));
  EXPECT_EQ(recorded(), sent);

  // A second request is appended to the same record.
  {
    Client client(server.port());
    client.send(proxyRequest);
    EXPECT_EQ(client.receiveAll(5000), header() + m_page);
  }
  EXPECT_EQ(server.waitForLine("closed 2", 5000), "closed 2 " + std::to_string(proxyRequest.size()));
  EXPECT_EQ(recorded(), sent + proxyRequest);
  EXPECT_EQ(server.stop(), 0);
}

TEST_F(HttpServerFixture, RawSendsTheFileAsTheWholeResponse) {
  fixture::FixtureProcess server("http-server", {"--file", pagePath(), "--raw", "127.0.0.1:0"});
  ASSERT_TRUE(server.ready()) << server.error();
  Client client(server.port());
  client.send(proxyRequest);
  EXPECT_EQ(client.receiveAll(5000), m_page);
}

TEST_F(HttpServerFixture, SilentReadsTheRequestAndNeverAnswers) {
  fixture::FixtureProcess server("http-server", {"--file", pagePath(), "--mode", "silent", "127.0.0.1:0"});
  ASSERT_TRUE(server.ready()) << server.error();
  {
    Client client(server.port());
    client.send(proxyRequest);
    // Waited for first, so that the silence checked next follows a request the server has read and
    // is not just a slow start.
    EXPECT_EQ(server.waitForLine("request 1", 5000), "request 1");
    EXPECT_EQ(client.receiveAll(300), "");
    EXPECT_TRUE(client.timedOut());
  }
  EXPECT_EQ(server.waitForLine("closed 1", 5000), "closed 1 " + std::to_string(proxyRequest.size()));
}

TEST_F(HttpServerFixture, MidPageModesCutThePageAndEndTheConnection) {
  struct Case {
    const char* mode;
    int expectedFailure; // errno of the receive that ends the page, 0 for the end of the stream
  };
  for (const Case& c : {Case{"close-mid-page", 0}, Case{"reset-mid-page", ECONNRESET}}) {
    SCOPED_TRACE(c.mode);
    // With a cut of 10 the client gets the full head, which still announces 61 bytes, and then
    // only the 8 bytes of the first line and "<t".
    fixture::FixtureProcess server(
        "http-server", {"--file", pagePath(), "--mode", c.mode, "--cut", "10", "--pause", "50", "127.0.0.1:0"});
    ASSERT_TRUE(server.ready()) << server.error();
    Client client(server.port());
    client.send(proxyRequest);
    // Neither of the expected values, so a receive that merely timed out cannot match.
    int failure = -1;
    EXPECT_EQ(client.receiveAll(5000, &failure), header() + m_page.substr(0, 10));
    EXPECT_FALSE(client.timedOut());
    EXPECT_EQ(failure, c.expectedFailure);
  }
}

TEST_F(HttpServerFixture, DelayHoldsTheAnswerBack) {
  fixture::FixtureProcess server("http-server", {"--file", pagePath(), "--delay", "200", "127.0.0.1:0"});
  ASSERT_TRUE(server.ready()) << server.error();
  Client client(server.port());
  // Taken before the send, so the measured time contains the whole delay. Only a lower limit is
  // checked, because a busy machine can make it longer.
  auto before = std::chrono::steady_clock::now();
  client.send(proxyRequest);
  EXPECT_EQ(client.receiveAll(5000), header() + m_page);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(200));
}

// The head at once, then the page a byte at a time: never silent for the pause's length, and the
// whole page only after a pause per byte.
TEST_F(HttpServerFixture, TrickleSendsThePageOneByteAtATime) {
  fixture::FixtureProcess server("http-server",
                                 {"--file", pagePath(), "--mode", "trickle", "--pause", "20", "127.0.0.1:0"});
  ASSERT_TRUE(server.ready()) << server.error();
  Client client(server.port());
  auto before = std::chrono::steady_clock::now();
  client.send(proxyRequest);
  EXPECT_EQ(client.receiveAll(5000), header() + m_page);
  EXPECT_FALSE(client.timedOut());
  // For 61 bytes at 20 ms each this is at least 1220 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(20 * m_page.size()));
}

TEST(HttpServerArguments, RejectsWhatItCannotServe) {
  // An option joined to its value with "=", an address without a port, a number above 255 in an
  // address, and a port above 65535.
  for (const char* bad : {"--mode=odd", "127.0.0.1", "300.1.1.1:80", "127.0.0.1:70000"}) {
    SCOPED_TRACE(bad);
    fixture::FixtureProcess server("http-server", {bad});
    EXPECT_FALSE(server.ready());
    // A usage error ends the program with status 2, not a crash or a signal.
    int status = server.stop();
    // The status is in the form wait gives, so the exit code means something only once WIFEXITED
    // holds.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  }
}

} // namespace
