// The program end to end over IPv6, in a network namespace of the test's own: mirrors given as IPv6
// literals, as names with only an AAAA record and as names of both families (the namespace's own
// /etc/hosts and /etc/gai.conf), measured by ICMPv6 echo against the echo responder and compared with
// fping -6 and ping -6 on the same hosts, in FTP mode over IPv6, and the page fetched from nginx on
// [::1] directly and through tinyproxy on ::1. The test's hosts are ::1 and addresses it puts on its
// loopback interface (2001:db8::/32, the documentation prefix); nothing leaves the namespace.

#include "tests/e2e/RealServers.h"
#include "tests/support/EchoNamespaceTest.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tests/support/NamespaceHosts.h"
#include "tests/support/Program.h"
#include "tests/support/UnacceptingListener.h"
#include "tools/icmp-responder/ResponderProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using support::LoopbackServer;

constexpr const char* PAGE_ADDRESS = "http://127.0.0.1/downloadsite.html";
constexpr const char* NOT_FOUND = "見つかりません";
constexpr const char* FAILED = "測定できません";
// As in the batch tests: how much later than its delay a reply may be measured on a busy machine, and
// how much earlier a time of whole milliseconds from the tick counter may read (FTP mode).
constexpr int EARLY_SLACK = 2;
// A connect and a greeting take two threads' wake-ups more than an echo.
constexpr int CONNECT_SLACK = 60;

// The rows of the export text: address -> time text.
std::map<std::string, std::string> timesOf(const std::string& text) {
  std::map<std::string, std::string> times;
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line); // the headings
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      fields.push_back(line.substr(start, tab - start));
    }
    fields.push_back(line.substr(start));
    if (fields.size() == 4) {
      times[fields[2]] = fields[3];
    }
  }
  return times;
}

// What a command prints on standard output and standard error together.
std::string outputOf(const std::string& command) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    return output;
  }
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    output += buffer;
  }
  pclose(pipe);
  return output;
}

// fping -6's mean round trip to a host over count echoes, in milliseconds; -1 when it got none.
double fpingMean(const std::string& host, int count) {
  std::string output = outputOf("fping -6 -q -C " + std::to_string(count) + " -p 200 -t 400 " + host);
  std::size_t colon = output.find(" : ");
  if (colon == std::string::npos) {
    return -1;
  }
  std::istringstream times(output.substr(colon + 3));
  double sum = 0;
  int answered = 0;
  for (std::string time; times >> time;) {
    if (time != "-") {
      sum += std::stod(time);
      ++answered;
    }
  }
  return answered > 0 ? sum / answered : -1;
}

// ping -6's mean round trip ("rtt min/avg/max/mdev = a/b/c/d ms"); -1 when it got none.
double pingMean(const std::string& host, int count) {
  std::string output = outputOf("ping -6 -n -q -c " + std::to_string(count) + " -i 0.05 " + host);
  std::size_t equals = output.find("min/avg/max");
  if (equals == std::string::npos || (equals = output.find("= ", equals)) == std::string::npos) {
    return -1;
  }
  std::size_t slash = output.find('/', equals);
  return slash == std::string::npos ? -1 : std::stod(output.substr(slash + 1));
}

class Ipv6 : public support::EchoNamespaceTest {
protected:
  explicit Ipv6(bool pingSockets = true) : EchoNamespaceTest(pingSockets) {}

  void SetUp() override {
    support::EchoNamespaceTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) {
      return;
    }
    if (!support::NamespaceHosts::available()) {
      GTEST_SKIP() << "needs a namespace with its own /etc (tools/netns-run)";
    }
    for (const char* host : {"2001:db8::2", "2001:db8::3", "2001:db8::4", "2001:db8::5"}) {
      ASSERT_TRUE(fixture::addLoopbackAddress6(host)) << host;
    }
    ASSERT_TRUE(m_hosts.add("2001:db8::4", "only6.example"));
    ASSERT_TRUE(m_hosts.add("2001:db8::5", "dual.example"));
    ASSERT_TRUE(m_hosts.add("127.0.0.5", "dual.example"));
    ASSERT_TRUE(m_hosts.add("127.0.0.6", "only4.example"));
  }

  static std::string settings(const std::string& lines) { return std::string("page\t") + PAGE_ADDRESS + "\n" + lines; }

  support::NamespaceHosts m_hosts;
};

// The three kinds of IPv6 mirror, an unknown name and a host without a route, in the sequential
// and the parallel pass: the times are the responder's delays.
TEST_F(Ipv6, MirrorsAreMeasuredByIcmpv6Echo) {
  fixture::ResponderProcess responder({"::1=30", "2001:db8::2=90", "2001:db8::3=drop", "2001:db8::4=60"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(support::mirrorListPage({{"L", "Loopback", "::1"},
                                                                    {"T", "Two", "2001:db8::2"},
                                                                    {"D", "Dropped", "2001:db8::3"},
                                                                    {"S", "Six only", "only6.example"},
                                                                    {"U", "Unknown", "nosuch6.invalid"},
                                                                    {"R", "No route", "2001:db8:ff00::9"}})));
  ASSERT_TRUE(page.listening());
  // The mirrors answered, by the address the responder answers from.
  const std::map<std::string, std::string> answered = {
      {"::1", "::1"}, {"2001:db8::2", "2001:db8::2"}, {"only6.example", "2001:db8::4"}};
  std::size_t runs = 0;
  for (const char* parallel : {"1", "6"}) {
    support::Run run = support::runProgram({"--batch", "--parallel", parallel}, settings("loop\t2\ntimeout\t400\n"));
    ASSERT_TRUE(run.finished) << run.err;
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, std::string> times = timesOf(run.out);
    // Each time is the mean of the delays the responder really applied to this run's two echoes.
    for (const auto& [host, address] : answered) {
      std::vector<long long> applied = responder.appliedDelays(address, 2 * runs + 2, 2000);
      ASSERT_EQ(applied.size(), 2 * runs + 2) << host;
      std::vector<long long> thisRun(applied.begin() + static_cast<long>(2 * runs), applied.end());
      EXPECT_TRUE(fixture::fitsMeanOfReplies(support::millisecondsOf(times[host]), thisRun, 400))
          << host << " " << times[host] << " parallel " << parallel << " for replies held "
          << testing::PrintToString(thisRun) << " µs";
    }
    EXPECT_EQ(times["2001:db8::3"], "timeout");
    EXPECT_EQ(times["nosuch6.invalid"], NOT_FOUND);
    EXPECT_EQ(times["2001:db8:ff00::9"], FAILED);
    ++runs;
  }
}

// The hosts (a link-local one with its zone too) as fping -6 and ping -6 see them, with the kernel answering the echoes
// itself (as on the hosts of a real network, where nothing waits before answering): each of the program's times is
// within a millisecond of their means over the same number of echoes. All three take the round trip
// from the kernel's time stamps, so a busy machine does not lengthen it.
TEST_F(Ipv6, TimesAreWithinAMillisecondOfFpingAndPing) {
  ASSERT_TRUE(fixture::writeSysctl("net/ipv6/icmp/echo_ignore_all", "0"));
  ASSERT_TRUE(fixture::addLoopbackAddress6("fe80::1")); // a link-local host, named with its zone
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(support::mirrorListPage({{"L", "Loopback", "::1"},
                                                                    {"T", "Two", "2001:db8::2"},
                                                                    {"S", "Six only", "only6.example"},
                                                                    {"Z", "Zone", "fe80::1%lo"}})));
  ASSERT_TRUE(page.listening());
  support::Run run = support::runProgram({"--batch"}, settings("loop\t3\ntimeout\t400\n"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::map<std::string, std::string> times = timesOf(run.out);
  for (const char* host : {"::1", "2001:db8::2", "only6.example", "fe80::1%lo"}) {
    int measured = support::millisecondsOf(times[host]);
    double fping = fpingMean(host, 3);
    double ping = pingMean(host, 3);
    ASSERT_GE(measured, 0) << host << ": " << times[host];
    ASSERT_GE(fping, 0) << "fping -6 got no reply from " << host;
    ASSERT_GE(ping, 0) << "ping -6 got no reply from " << host;
    EXPECT_NEAR(measured, fping, 1.0) << host << ": fping -6 " << fping;
    EXPECT_NEAR(measured, ping, 1.0) << host << ": ping -6 " << ping;
  }
}

// A name of both families is measured where the system's order sends a download: over IPv6 by
// default, over IPv4 with -4 or family 4, or when /etc/gai.conf prefers IPv4. A name or literal with
// no address of the allowed family is not found.
TEST_F(Ipv6, ADualNameIsMeasuredOverTheFamilyTheSystemPrefers) {
  fixture::ResponderProcess responder({"2001:db8::5=80", "127.0.0.5=30", "127.0.0.6=0", "::1=0"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(support::mirrorListPage({{"D", "Dual", "dual.example"},
                                                                    {"F", "Four only", "only4.example"},
                                                                    {"S", "Six only", "only6.example"},
                                                                    {"L", "Loopback", "::1"}})));
  ASSERT_TRUE(page.listening());
  // Which of the dual name's addresses a run measured: the one the responder answered once more, and
  // whose delay, really applied (later on a busy machine), is the time (80 ms over IPv6, 30 over IPv4).
  std::map<std::string, std::size_t> replies;
  auto expectMeasuredAt = [&](const std::string& address, const std::string& time, const std::string& what) {
    std::vector<long long> applied = responder.appliedDelays(address, replies[address] + 1, 2000);
    ASSERT_EQ(applied.size(), replies[address] + 1) << what << ": no echo to " << address;
    replies[address] = applied.size();
    EXPECT_TRUE(fixture::fitsMeanOfReplies(support::millisecondsOf(time), {applied.back()}, 400))
        << what << ": " << time << " for a reply from " << address << " held " << applied.back() << " µs";
  };
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string lines;
    const char* dual; // the address measured
    bool fourFound;
    bool sixFound;
  };
  const Case cases[] = {
      {"default", {"--batch"}, "", "2001:db8::5", true, true},
      {"-4", {"--batch", "-4"}, "", "127.0.0.5", true, false},
      {"family 4", {"--batch"}, "family\t4\n", "127.0.0.5", true, false},
      {"-6 over family 4", {"--batch", "-6"}, "family\t4\n", "2001:db8::5", false, true},
  };
  for (const Case& c : cases) {
    support::Run run = support::runProgram(c.arguments, settings("loop\t1\ntimeout\t400\n" + c.lines));
    ASSERT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
    std::map<std::string, std::string> times = timesOf(run.out);
    expectMeasuredAt(c.dual, times["dual.example"], c.what);
    EXPECT_EQ(times["only4.example"] == NOT_FOUND, !c.fourFound) << c.what << " " << times["only4.example"];
    EXPECT_EQ(times["only6.example"] == NOT_FOUND, !c.sixFound) << c.what << " " << times["only6.example"];
    EXPECT_EQ(times["::1"] == NOT_FOUND, !c.sixFound) << c.what << " " << times["::1"];
  }
  // The resolver reads /etc/gai.conf when a program starts: this one prefers IPv4.
  ASSERT_TRUE(m_hosts.setAddressOrder("precedence ::ffff:0:0/96 100\n"));
  support::Run run = support::runProgram({"--batch"}, settings("loop\t1\ntimeout\t400\n"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  expectMeasuredAt("127.0.0.5", timesOf(run.out)["dual.example"], "IPv4 preferred");
}

// FTP mode connects over IPv6 as over IPv4; a host without a route fails at once.
TEST_F(Ipv6, FtpModeTimesTheGreetingsOverIpv6) {
  LoopbackServer loopbackGreeter("::1", 21, LoopbackServer::greetingAfter(60));
  LoopbackServer sixOnlyGreeter("2001:db8::4", 21, LoopbackServer::greetingAfter(20));
  ASSERT_TRUE(loopbackGreeter.listening());
  ASSERT_TRUE(sixOnlyGreeter.listening());
  LoopbackServer page(
      "127.0.0.1", 80,
      LoopbackServer::page(support::mirrorListPage(
          {{"L", "Loopback", "::1"}, {"S", "Six only", "only6.example"}, {"R", "No route", "2001:db8:ff00::9"}})));
  ASSERT_TRUE(page.listening());
  auto start = std::chrono::steady_clock::now();
  support::Run run = support::runProgram({"--batch", "--ftp"}, settings("loop\t2\ntimeout\t5000\n"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::map<std::string, std::string> times = timesOf(run.out);
  int loopback = support::millisecondsOf(times["::1"]);
  int sixOnly = support::millisecondsOf(times["only6.example"]);
  EXPECT_GE(loopback, 60 - EARLY_SLACK) << times["::1"];
  EXPECT_LE(loopback, 60 + CONNECT_SLACK) << times["::1"];
  EXPECT_GE(sixOnly, 20 - EARLY_SLACK) << times["only6.example"];
  EXPECT_LE(sixOnly, 20 + CONNECT_SLACK) << times["only6.example"];
  EXPECT_EQ(times["2001:db8:ff00::9"], FAILED);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << "the unrouted host waited";
}

// The page from nginx on [::1]:8080, directly and through tinyproxy on ::1; a page server whose
// name has an IPv6 address that refuses and an IPv4 one that serves is reached at the second.
TEST_F(Ipv6, ThePageComesFromIpv6ServersDirectlyAndThroughAProxy) {
  if (!e2e::installed(e2e::Nginx::PROGRAM) || !e2e::installed(e2e::Tinyproxy::PROGRAM)) {
    GTEST_SKIP() << "nginx and tinyproxy are needed (scripts/setup installs them)";
  }
  fixture::ResponderProcess responder({"::1=0"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  e2e::TemporaryFolder folder;
  folder.write("www/downloadsite.html", support::mirrorListPage({{"L", "Loopback", "::1"}}));
  e2e::Nginx nginx(folder, {8080}, "", "::1");
  ASSERT_TRUE(nginx.ready()) << folder.read("nginx-error.log");
  e2e::Tinyproxy proxy(folder, 8888, "refused\\.example", "::1");
  ASSERT_TRUE(proxy.ready()) << folder.read("tinyproxy.log");
  LoopbackServer fallback("127.0.0.1", 8080, LoopbackServer::page(support::mirrorListPage({{"L", "Loopback", "::1"}})));
  ASSERT_TRUE(fallback.listening());
  ASSERT_TRUE(m_hosts.add("2001:db8::3", "page.example"));
  ASSERT_TRUE(m_hosts.add("127.0.0.1", "page.example"));
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"direct", {"--batch", "--page", "http://[::1]:8080/downloadsite.html"}},
      {"through tinyproxy", {"--batch", "--page", "http://[::1]:8080/downloadsite.html", "--proxy", "[::1]:8888"}},
      {"proxy in the settings", {"--batch", "--page", "http://[::1]:8080/downloadsite.html", "--settings", "six"}},
      {"refused, then IPv4", {"--batch", "--page", "http://page.example:8080/downloadsite.html"}},
  };
  folder.write("six", "proxy\t::1\nproxyport\t8888\n");
  for (const Case& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    for (std::string& argument : arguments) {
      argument = argument == "six" ? folder.path() + "/six" : argument;
    }
    support::Run run = support::runProgram(arguments, "loop\t1\ntimeout\t400\n");
    ASSERT_TRUE(run.finished) << c.what << ": " << run.err;
    EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
    EXPECT_NE(support::millisecondsOf(timesOf(run.out)["::1"]), -1) << c.what << ": " << run.out << run.err;
  }
  EXPECT_NE(folder.read("nginx-access.log").find("GET /downloadsite.html HTTP/1.0"), std::string::npos);
  EXPECT_EQ(fallback.request(0, 5000).substr(0, 64),
            "GET /downloadsite.html HTTP/1.0\r\nHost: page.example:8080\r\nUser-A");
}

// A page server whose first address (IPv6) never answers a connect: the next address (IPv4) is
// tried once the first has not connected within 250 ms, and the page comes from there. (A fetch
// whose connect is refused ends in about 10 ms here; this one takes a little over 250 ms.)
TEST_F(Ipv6, ANextAddressIsTriedWhenTheFirstDoesNotAnswerIn250Milliseconds) {
  support::UnacceptingListener stuck("::1");
  ASSERT_NE(stuck.port(), 0);
  // Fill the listener's queue, so that further connection requests to it get no answer.
  std::vector<int> fillers;
  for (int index = 0; index < 4; ++index) {
    int filler = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(static_cast<uint16_t>(stuck.port()));
    to.sin6_addr = in6addr_loopback;
    connect(filler, reinterpret_cast<sockaddr*>(&to), sizeof to);
    fillers.push_back(filler);
  }
  LoopbackServer page("127.0.0.1", stuck.port(),
                      LoopbackServer::page(support::mirrorListPage({{"N", "Nowhere", "nosuch.invalid"}})));
  ASSERT_TRUE(page.listening());
  ASSERT_TRUE(m_hosts.add("::1", "slow.example"));
  ASSERT_TRUE(m_hosts.add("127.0.0.1", "slow.example"));
  std::string address = "http://slow.example:" + std::to_string(stuck.port()) + "/downloadsite.html";
  support::Run run = support::runProgram({"--batch", "--page", address}, "loop\t1\n");
  for (int filler : fillers) {
    close(filler);
  }
  ASSERT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(timesOf(run.out)["nosuch.invalid"], NOT_FOUND) << run.out;
  EXPECT_GE(run.seconds, 0.25) << "the first address was given up before 250 ms";
  EXPECT_LT(run.seconds, 10.0) << "the next address waited for the whole bound";
  EXPECT_NE(page.request(0, 5000).find("Host: slow.example:"), std::string::npos);
}

class Ipv6WithoutIcmp : public Ipv6 {
protected:
  Ipv6WithoutIcmp() : Ipv6(false) {}
};

// With no ICMP socket of either family, an IPv6 mirror is measured by TCP connects, as an IPv4 one is.
TEST_F(Ipv6WithoutIcmp, TheConnectProbeMeasuresIpv6Mirrors) {
  LoopbackServer greeter("::1", 21, LoopbackServer::greetingAfter(40));
  ASSERT_TRUE(greeter.listening());
  LoopbackServer page("127.0.0.1", 80, LoopbackServer::page(support::mirrorListPage({{"L", "Loopback", "::1"}})));
  ASSERT_TRUE(page.listening());
  support::Run run = support::runProgram({"--batch"}, settings("loop\t2\ntimeout\t3000\n"), {}, 60, true);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  int measured = support::millisecondsOf(timesOf(run.out)["::1"]);
  EXPECT_GE(measured, 40 - EARLY_SLACK) << run.out;
  EXPECT_LE(measured, 40 + CONNECT_SLACK) << run.out;
  EXPECT_NE(run.err.find("TCP"), std::string::npos) << run.err;
}

} // namespace
