// The real program against a hostile page server, hostile settings and environment, and forged
// echo replies, each in a network namespace of the test's own: what comes from outside stays data.
// A page's control bytes never reach the terminal, the export text or a request line, a configured
// address never carries a byte that would change the request, and a reply counts only when it is
// the answer to the program's own request.

#include "tests/support/EchoNamespaceTest.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tests/support/Program.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using support::LoopbackServer;

constexpr const char* PAGE_ADDRESS = "http://127.0.0.1/downloadsite.html";
constexpr const char* FTP_HEADING = "名前\t略称\tアドレス\tftp 応答時間";
constexpr const char* FAILURE_TEXT = "計測できませんでした。Webが見ることができるかどうか確認してください。";

std::string settings(const std::string& lines = "") {
  return std::string("page\t") + PAGE_ADDRESS + "\nmode\tftp\nloop\t1\n" + lines;
}

// The bytes of text that a terminal would take as a control, with where they stand: C0 controls
// other than the ones allowed, DEL, and C1 controls as UTF-8 writes them (0xC2 0x80 to 0xC2 0x9F).
std::string controlsIn(const std::string& text, const std::string& allowed) {
  std::string found;
  for (std::size_t at = 0; at < text.size(); ++at) {
    auto byte = static_cast<unsigned char>(text[at]);
    bool c1 = byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
              static_cast<unsigned char>(text[at + 1]) <= 0x9F;
    if (((byte < 0x20 || byte == 0x7F) && allowed.find(static_cast<char>(byte)) == std::string::npos) || c1) {
      found += "[" + std::to_string(at) + ": " + std::to_string(byte) + "]";
    }
  }
  return found;
}

std::string without(std::string text, const std::string& piece) {
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at)) {
    text.erase(at, piece.size());
  }
  return text;
}

class Hostile : public support::EchoNamespaceTest {
protected:
  Hostile() : EchoNamespaceTest(false) {}
};

// Names and addresses that would retitle the terminal, set its clipboard (OSC 52), clear it, or end
// a bracketed paste and run a command, each with and without a lead byte in front of the escape.
const std::vector<support::Mirror> HOSTILE_MIRRORS = {
    {"T1", "\x81\x1b]0;PWNED\x81\x07", "nosuch.invalid"},
    {"T2", "\x81\x1b]52;c;cm0gLXJmIH4K\x81\x07", "nosuch.invalid\x81\x1b[2J"},
    {"T3", "\x1b]0;PWNED\x07", "nosuch.invalid\x1b[2J"},
    {"P\x1b[201~", "paste\x1b[201~rm -rf ~", "nosuch.invalid"},
    {"T\tX", "one\ttwo", "nosuch.invalid\tthree"},
    {"C1",
     "\x9b"
     "31mred\x80\x7f",
     "nosuch.invalid"},
};

TEST_F(Hostile, APagesControlBytesNeverReachTheTerminal) {
  LoopbackServer page("127.0.0.1", 80, LoopbackServer::page(support::mirrorListPage(HOSTILE_MIRRORS)));
  ASSERT_TRUE(page.listening());
  support::Launch launch;
  launch.arguments = {"--batch"};
  launch.settings = settings();
  launch.errorColumns = 200;
  support::Run run = support::runProgram(launch);
  ASSERT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ASSERT_NE(run.err.find(" measured: "), std::string::npos) << "no progress line was shown: " << run.err;
  // The progress line's own controls are the carriage return and the erase to the end of the line.
  EXPECT_EQ(controlsIn(without(run.err, "\x1b[K"), "\r\n\b"), "") << run.err;
  EXPECT_EQ(run.err.find("\xef\xbf\xbd"), std::string::npos) << "a lone lead byte reached the terminal: " << run.err;
  EXPECT_NE(run.err.find("??]0;PWNED??"), std::string::npos) << run.err;
}

TEST_F(Hostile, APagesControlBytesNeverReachTheExportText) {
  LoopbackServer page("127.0.0.1", 80, LoopbackServer::page(support::mirrorListPage(HOSTILE_MIRRORS)));
  ASSERT_TRUE(page.listening());
  support::Run run = support::runProgram({"--batch"}, settings());
  ASSERT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The text a paste gives a shell: tabs between the four fields, CR LF after each line, nothing else.
  EXPECT_EQ(controlsIn(run.out, "\t\r\n"), "") << run.out;
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < run.out.size();) {
    std::size_t end = run.out.find("\r\n", start);
    ASSERT_NE(end, std::string::npos) << run.out;
    lines.push_back(run.out.substr(start, end - start));
    start = end + 2;
  }
  ASSERT_EQ(lines.size(), HOSTILE_MIRRORS.size() + 1) << run.out;
  EXPECT_EQ(lines[0], FTP_HEADING);
  for (const std::string& line : lines) {
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;
    EXPECT_EQ(line.find('\r'), std::string::npos) << line;
  }
  for (const char* row : {"??]0;PWNED??\tT1\tnosuch.invalid\t", "??]52;c;cm0gLXJmIH4K??\tT2\tnosuch.invalid??[2J\t",
                          "paste?[201~rm -rf ~\tP?[201~\tnosuch.invalid\t", "one?two\tT?X\tnosuch.invalid?three\t",
                          "?31mred??\tC1\tnosuch.invalid\t"}) {
    EXPECT_NE(run.out.find(std::string("\r\n") + row), std::string::npos) << row << "\n" << run.out;
  }
}

// A field is cut to the list's 255 bytes before a character, never through it; the page's CP932
// comes out as UTF-8 with no replacement character.
TEST_F(Hostile, ALongFieldIsCutBeforeACharacter) {
  std::string name = std::string(254, 'x') + "\x93\x8c" + "tail";
  LoopbackServer page("127.0.0.1", 80, LoopbackServer::page(support::mirrorListPage({{"L", name, "nosuch.invalid"}})));
  ASSERT_TRUE(page.listening());
  support::Run run = support::runProgram({"--batch"}, settings());
  ASSERT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            std::string(FTP_HEADING) + "\r\n" + std::string(254, 'x') + "\tL\tnosuch.invalid\t見つかりません\r\n");
}

// After CR LF a further LF is a line end of its own: the row's name and address lines are the two
// empty lines, not the text after them.
TEST_F(Hostile, ALineFeedAfterCarriageReturnLineFeedEndsALine) {
  LoopbackServer page(
      "127.0.0.1", 80,
      LoopbackServer::page(" <TD><NOBR>E</NOBR></TD>\r\n\n\n<TD><A HREF=\"x\">decoy.invalid</A></TD>\r\n"
                           " <TD><NOBR>N</NOBR></TD>\r\n<TD><A HREF=\"x\">Named</A></TD>\r\n"
                           "<TD><A HREF=\"ftp://mirror.example/\">nosuch.invalid</A></TD>\r\n"));
  ASSERT_TRUE(page.listening());
  support::Run run = support::runProgram({"--batch"}, settings());
  ASSERT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find("decoy"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\r\nNamed\tN\tnosuch.invalid\t見つかりません\r\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\r\n\tE\t\t"), std::string::npos) << run.out;
}

// A run that fails: the failure message, exit code 1, and a line of standard error with the
// reason, nothing sent to the page server or the proxy.
void expectRefused(const support::Run& run, const std::string& reason, const std::string& what) {
  ASSERT_TRUE(run.finished) << what << run.err;
  EXPECT_EQ(run.exitCode, 1) << what << ": " << run.err;
  EXPECT_NE(run.err.find(FAILURE_TEXT), std::string::npos) << what << ": " << run.err;
  EXPECT_NE(run.err.find("zarnok-mirrors: " + reason), std::string::npos) << what << ": " << run.err;
  EXPECT_EQ(controlsIn(run.err, "\n"), "") << what << ": the reason shows no control byte";
}

// Configured addresses that would split the request or smuggle bytes into it, and ports that
// would wrap around to another port, are refused with where they came from; nothing is sent.
TEST_F(Hostile, ConfiguredAddressesThatWouldChangeTheRequestAreRefused) {
  LoopbackServer server("127.0.0.1", 80,
                        LoopbackServer::page(support::mirrorListPage({{"N", "Nowhere", "nosuch.invalid"}})));
  ASSERT_TRUE(server.listening());
  struct Case {
    const char* what;
    std::string settings;
    std::map<std::string, std::string> environment;
    std::string reason;
  };
  const std::string nul("\0", 1);
  const Case cases[] = {
      {"a NUL in the settings' page",
       "page\thttp://127.0.0.1/a" + nul + "b\nmode\tftp\n",
       {},
       "the page line of qvsetting.txt holds the byte 0x00 at index 18"},
      {"a blank in the settings' page",
       "page\thttp://127.0.0.1/a HTTP/1.0\nmode\tftp\n",
       {},
       "the page line of qvsetting.txt holds the byte 0x20 at index 18"},
      {"a NUL in the page, through the settings' proxy",
       "page\thttp://127.0.0.1" + nul + "/\nproxy\t127.0.0.1\nproxyport\t80\nmode\tftp\n",
       {},
       "the page line of qvsetting.txt holds the byte 0x00 at index 16"},
      {"a tab in the settings' proxy",
       settings("proxy\t127.0.0.1\tx\nproxyport\t80\n"),
       {},
       "the proxy line of qvsetting.txt holds the byte 0x09 at index 9"},
      {"proxyport 65616",
       settings("proxy\t127.0.0.1\nproxyport\t65616\n"),
       {},
       "the proxyport line of qvsetting.txt holds 65616, which is not a port from 1 to 65535"},
      {"proxyport 4294967376",
       settings("proxy\t127.0.0.1\nproxyport\t4294967376\n"),
       {},
       "the proxyport line of qvsetting.txt holds 4294967376, which is not a port"},
      {"http_proxy port 65616",
       settings(),
       {{"http_proxy", "127.0.0.1:65616"}},
       "the proxy of http_proxy, \"127.0.0.1:65616\", has no port from 1 to 65535"},
      {"HTTP_PROXY port 4294967376",
       settings(),
       {{"HTTP_PROXY", "http://127.0.0.1:4294967376/"}},
       "the proxy of HTTP_PROXY, \"127.0.0.1:4294967376\", has no port"},
      {"http_proxy port not a number",
       settings(),
       {{"http_proxy", "http://127.0.0.1:8x/"}},
       "the proxy of http_proxy, \"127.0.0.1:8x\", has no port from 1 to 65535"},
      {"a control byte in http_proxy",
       settings(),
       {{"http_proxy", "http://127.0.0.1\x1b:80/"}},
       "the proxy of http_proxy, \"127.0.0.1?:80\", holds the byte 0x1B at index 9"},
  };
  for (const Case& c : cases) {
    support::Run run = support::runProgram({"--batch"}, c.settings, c.environment);
    expectRefused(run, c.reason, c.what);
  }
  EXPECT_TRUE(server.requests().empty()) << server.requests().front();
}

TEST_F(Hostile, CommandLineAddressesThatWouldChangeTheRequestAreRefused) {
  LoopbackServer server("127.0.0.1", 8080,
                        LoopbackServer::page(support::mirrorListPage({{"N", "Nowhere", "nosuch.invalid"}})));
  ASSERT_TRUE(server.listening());
  struct Case {
    std::vector<std::string> arguments;
    const char* reason;
  } cases[] = {
      {{"--page", "http://127.0.0.1:8080/a HTTP/1.0\r\nX-Injected: yes\r\n\r\nGET /b"},
       "invalid page address 'http://127.0.0.1:8080/a HTTP/1.0??X-Injected: yes????GET /b': --page holds the byte "
       "0x20 at index 23"},
      {{"--proxy", "127.0.0.1\r\nX:8080"}, "invalid proxy '127.0.0.1??X:8080': --proxy holds the byte 0x0D at index 9"},
      {{"--proxy", "127.0.0.1:65616"}, "invalid proxy '127.0.0.1:65616': give HOST:PORT, a port from 1 to 65535"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--batch", "--ftp"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    support::Run run = support::runProgram(arguments, "");
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(controlsIn(run.err, "\n"), "") << run.err;
  }
  EXPECT_TRUE(server.requests().empty()) << server.requests().front();
}

// User information is dropped before anything reaches the resolver, from the page address and
// from a redirect's Location alike, and it is never sent.
TEST_F(Hostile, UserInformationNeverReachesTheResolverOrTheServer) {
  const std::string page = support::mirrorListPage({{"N", "Nowhere", "nosuch.invalid"}});
  LoopbackServer redirecting("127.0.0.1", 80,
                             LoopbackServer::http("HTTP/1.0 302 Found\r\nLocation: http://user:secret@127.0.0.1:8080/"
                                                  "downloadsite.html\r\n\r\n"));
  LoopbackServer target("127.0.0.1", 8080, LoopbackServer::page(page));
  ASSERT_TRUE(redirecting.listening() && target.listening());
  for (const char* address : {"http://127.0.0.1/moved.html", "http://someone:pass@127.0.0.1:8080/downloadsite.html"}) {
    support::Run run = support::runProgram({"--batch"}, "page\t" + std::string(address) + "\nmode\tftp\nloop\t1\n");
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.exitCode, 0) << address << ": " << run.err;
    EXPECT_NE(run.out.find("Nowhere\tN\tnosuch.invalid"), std::string::npos) << address << ": " << run.out;
    EXPECT_EQ(run.err.find("secret"), std::string::npos) << run.err;
  }
  std::vector<std::string> requests = target.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const std::string& request : requests) {
    EXPECT_EQ(request,
              "GET /downloadsite.html HTTP/1.0\r\nHost: 127.0.0.1:8080\r\nUser-Agent: tamsa/net/HttpClient r1\r\n\r\n");
  }
}

// Answers whose framing the client cannot read are failures with their reason, not a page cut at
// a guess; a page without rows says so.
TEST_F(Hostile, AnswersThatCannotBeFramedFailWithTheirReason) {
  const std::string rows = support::mirrorListPage({{"N", "Nowhere", "nosuch.invalid"}});
  struct Case {
    const char* what;
    std::string response;
    const char* reason;
  } cases[] = {
      {"two Content-Length lines",
       "HTTP/1.0 200 OK\r\nContent-Length: 20\r\nContent-Length: " + std::to_string(rows.size()) + "\r\n\r\n" + rows,
       "the answer has two different Content-Length lines, 20 and "},
      {"chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" +
           [&] {
             char size[16];
             std::snprintf(size, sizeof size, "%zx\r\n", rows.size());
             return size + rows + "\r\n0\r\n\r\n";
           }(),
       "the answer to an HTTP/1.0 request has a Transfer-Encoding line"},
      {"a Location past the head's 64 KiB",
       "HTTP/1.0 302 Found\r\nX-Padding: " + std::string(70000, 'x') + "\r\nLocation: http://127.0.0.1/\r\n\r\n",
       "a redirect whose header runs past the 64 KiB the program reads"},
  };
  for (const Case& c : cases) {
    LoopbackServer server("127.0.0.1", 80, LoopbackServer::http(c.response));
    ASSERT_TRUE(server.listening());
    support::Run run = support::runProgram({"--batch"}, settings());
    expectRefused(run, "", c.what);
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << c.what << ": " << run.err;
    EXPECT_EQ(run.out, std::string(FTP_HEADING) + "\r\n") << c.what;
  }
}

TEST_F(Hostile, APageWithoutRowsSaysSo) {
  LoopbackServer server("127.0.0.1", 80,
                        LoopbackServer::page("<HTML><BODY>Closed for the holidays.</BODY></HTML>\r\n"));
  ASSERT_TRUE(server.listening());
  support::Run run = support::runProgram({"--batch"}, settings());
  ASSERT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "zarnok-mirrors: the page holds no mirror rows\n");
  EXPECT_EQ(run.out, std::string(FTP_HEADING) + "\r\n");
}

// Answers the program's echo requests to one address from a raw socket of the test's own, in place
// of the kernel (whose echo replies the namespace has switched off): at once with the forged
// replies asked for, then, after the delay, with the true reply.
class EchoForger {
public:
  enum class Forgery {
    BAD_CHECKSUM,  // the true reply with its checksum wrong
    OTHER_PAYLOAD, // identifier and sequence right, checksum right, the data not the request's
    NO_PAYLOAD,    // identifier and sequence right, checksum right, no data at all
  };

  EchoForger(const char* address, int delayMilliseconds, std::vector<Forgery> forgeries)
      : m_delay(delayMilliseconds), m_forgeries(std::move(forgeries)) {
    m_socket = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address, &local.sin_addr);
    icmp_filter filter{~(1U << ICMP_ECHO)};
    if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        setsockopt(m_socket, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0 || pipe2(m_stop, O_CLOEXEC) != 0) {
      m_error = std::string("cannot open a raw ICMP socket on ") + address + ": " + std::strerror(errno);
      return;
    }
    m_thread = std::thread([this] { serve(); });
  }
  ~EchoForger() {
    if (m_thread.joinable()) {
      char stop = 0;
      EXPECT_EQ(write(m_stop[1], &stop, 1), 1);
      m_thread.join();
    }
    for (int descriptor : {m_socket, m_stop[0], m_stop[1]}) {
      if (descriptor >= 0) {
        close(descriptor);
      }
    }
  }
  EchoForger(const EchoForger&) = delete;
  EchoForger& operator=(const EchoForger&) = delete;

  const std::string& error() const { return m_error; }
  int requests() const { return m_requests.load(); }

private:
  using Clock = std::chrono::steady_clock;

  static void setChecksum(std::string& message) {
    message[2] = message[3] = 0;
    std::uint32_t sum = 0;
    for (std::size_t at = 0; at < message.size(); at += 2) {
      auto high = static_cast<unsigned char>(message[at]);
      auto low = at + 1 < message.size() ? static_cast<unsigned char>(message[at + 1]) : 0;
      sum += static_cast<std::uint32_t>(high << 8 | low);
    }
    while (sum >> 16 != 0) {
      sum = (sum & 0xFFFF) + (sum >> 16);
    }
    auto value = static_cast<std::uint16_t>(~sum);
    message[2] = static_cast<char>(value >> 8);
    message[3] = static_cast<char>(value & 0xFF);
  }

  void send(const std::string& message, const sockaddr_in& to) {
    EXPECT_EQ(sendto(m_socket, message.data(), message.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(message.size()))
        << std::strerror(errno);
  }

  void serve() {
    std::vector<std::pair<Clock::time_point, std::pair<std::string, sockaddr_in>>> due;
    for (;;) {
      int wait = -1;
      if (!due.empty()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due.front().first - Clock::now()).count();
        wait = static_cast<int>(std::max<long long>(left, 0));
      }
      pollfd entries[2] = {{m_socket, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
      int ready = poll(entries, 2, wait);
      if (entries[1].revents != 0) {
        return;
      }
      while (!due.empty() && due.front().first <= Clock::now()) {
        send(due.front().second.first, due.front().second.second);
        due.erase(due.begin());
      }
      if (ready <= 0 || entries[0].revents == 0) {
        continue;
      }
      char buffer[2048];
      sockaddr_in from{};
      socklen_t length = sizeof from;
      ssize_t got =
          recvfrom(m_socket, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &length);
      std::size_t header = got > 0 ? static_cast<std::size_t>(buffer[0] & 0x0F) * 4 : 0;
      if (got < static_cast<ssize_t>(header + 8) || static_cast<unsigned char>(buffer[header]) != ICMP_ECHO) {
        continue;
      }
      ++m_requests;
      std::string reply(buffer + header, static_cast<std::size_t>(got) - header);
      reply[0] = ICMP_ECHOREPLY;
      setChecksum(reply);
      for (Forgery forgery : m_forgeries) {
        std::string forged = reply;
        if (forgery == Forgery::BAD_CHECKSUM) {
          forged[2] = static_cast<char>(forged[2] ^ 0x5A);
        } else {
          forged.resize(forgery == Forgery::NO_PAYLOAD ? 8 : reply.size());
          for (std::size_t at = 8; at < forged.size(); ++at) {
            forged[at] = static_cast<char>(forged[at] ^ 0xFF);
          }
          setChecksum(forged);
        }
        send(forged, from);
      }
      due.push_back({Clock::now() + std::chrono::milliseconds(m_delay), {reply, from}});
    }
  }

  int m_delay;
  std::vector<Forgery> m_forgeries;
  int m_socket = -1;
  int m_stop[2] = {-1, -1};
  std::string m_error;
  std::atomic<int> m_requests{0};
  std::thread m_thread;
};

// Forged replies sent ahead of the true one are passed over: a mirror 300 ms away reads 300 ms,
// one after another and measured at once alike.
void expectForgeriesPassedOver(std::vector<EchoForger::Forgery> forgeries, bool withoutRawSockets) {
  const int delays[] = {300, 400};
  EchoForger first("127.0.0.11", delays[0], forgeries);
  EchoForger second("127.0.0.12", delays[1], forgeries);
  ASSERT_EQ(first.error() + second.error(), "");
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(
                          support::mirrorListPage({{"A", "Mirror A", "127.0.0.11"}, {"B", "Mirror B", "127.0.0.12"}})));
  ASSERT_TRUE(page.listening());
  for (const char* parallel : {"1", "2"}) {
    support::Launch launch;
    launch.arguments = {"--batch", "--parallel", parallel, "--loop", "2", "--timeout", "2000"};
    launch.settings = std::string("page\t") + PAGE_ADDRESS + "\n";
    launch.withoutRawSockets = withoutRawSockets;
    support::Run run = support::runProgram(launch);
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("ICMP echo is not available"), std::string::npos) << run.err;
    std::string lines[2];
    for (int row = 0; row < 2; ++row) {
      std::string prefix =
          std::string("\r\nMirror ") + (row == 0 ? "A\tA" : "B\tB") + "\t127.0.0." + std::to_string(11 + row) + "\t";
      std::size_t at = run.out.find(prefix);
      ASSERT_NE(at, std::string::npos) << run.out;
      at += prefix.size();
      int measured = support::millisecondsOf(run.out.substr(at, run.out.find("\r\n", at) - at));
      EXPECT_GE(measured, delays[row] - 2) << "parallel " << parallel << ": " << run.out;
      EXPECT_LE(measured, delays[row] + 150) << "parallel " << parallel << ": " << run.out;
    }
  }
  EXPECT_EQ(first.requests(), 4);
  EXPECT_EQ(second.requests(), 4);
}

// A raw socket sees every ICMP message before the kernel checks it: the checksum decides, and
// then the cookie and sequence in the data.
TEST_F(Hostile, ForgedEchoRepliesOnARawSocketArePassedOver) {
  expectForgeriesPassedOver(
      {EchoForger::Forgery::BAD_CHECKSUM, EchoForger::Forgery::OTHER_PAYLOAD, EchoForger::Forgery::NO_PAYLOAD}, false);
}

class HostileWithPingSockets : public support::EchoNamespaceTest {};

// A ping socket's kernel checks the checksum and the identifier; the data is the program's check.
TEST_F(HostileWithPingSockets, ForgedEchoRepliesOnAPingSocketArePassedOver) {
  expectForgeriesPassedOver({EchoForger::Forgery::OTHER_PAYLOAD, EchoForger::Forgery::NO_PAYLOAD}, true);
}

} // namespace
