// The program's start with the least privilege: with cap_net_raw (root, or root of the test's
// user namespace) and no ping sockets, it opens its raw echo sockets (IPv4 and IPv6) and then drops
// every capability before it reads anything from outside; the pass still measures by ICMP.

#include "tests/support/EchoNamespaceTest.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tests/support/Program.h"
#include "tools/icmp-responder/ResponderProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

namespace {

using support::LoopbackServer;

// The value of one "Name:\t..." line of a /proc status text; "" when it has none.
std::string statusField(const std::string& status, const std::string& name) {
  std::istringstream lines(status);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(name + ":", 0) == 0) {
      std::size_t value = line.find_first_not_of(" \t", name.size() + 1);
      return value == std::string::npos ? "" : line.substr(value);
    }
  }
  return "";
}

std::string readStatus(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

bool holdsRawSocketCapability() {
  constexpr unsigned long long netRaw = 1ULL << 13;
  return (std::stoull(statusField(readStatus(getpid()), "CapEff"), nullptr, 16) & netRaw) != 0;
}

class LeastPrivilege : public support::EchoNamespaceTest {
protected:
  // Ping sockets stay closed, so that only the raw socket gives the program ICMP.
  LeastPrivilege() : EchoNamespaceTest(false) {}
};

TEST_F(LeastPrivilege, NoCapabilityIsLeftWhenThePageIsFetchedAndThePassMeasuresByIcmp) {
  if (!holdsRawSocketCapability()) {
    GTEST_SKIP() << "needs cap_net_raw to hand to the program (root, or a user namespace of its own)";
  }
  fixture::ResponderProcess responder({"127.0.0.11=150", "::1=100"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  std::atomic<pid_t> program{0};
  std::mutex statusMutex;
  std::string statusAtFetch;
  std::string html = support::mirrorListPage({{"A", "Mirror A", "127.0.0.11"}, {"B", "Mirror B", "::1"}});
  LoopbackServer page("127.0.0.1", 80, [&](LoopbackServer::Connection& connection) {
    connection.readRequestHead();
    support::eventually([&] { return program.load() != 0; });
    {
      std::lock_guard guard(statusMutex);
      statusAtFetch = readStatus(program.load());
    }
    connection.send("HTTP/1.0 200 OK\r\n\r\n" + html);
  });
  ASSERT_TRUE(page.listening());

  // One after another, and two at once, where the pass holds two echo handles of a family.
  for (const char* parallel : {"1", "2"}) {
    SCOPED_TRACE(std::string("parallel ") + parallel);
    program = 0;
    {
      std::lock_guard guard(statusMutex);
      statusAtFetch.clear();
    }
    support::Program run({"--batch", "--parallel", parallel},
                         "page\thttp://127.0.0.1/downloadsite.html\nloop\t2\ntimeout\t1000\n");
    program = run.pid();
    support::Run result = run.wait();
    ASSERT_TRUE(result.finished) << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "") << "no word of a missing ICMP, nor anything else";
    // The heading, then the mirrors measured at the responder's delays, ranked: by ICMP and
    // ICMPv6, since nothing listens on their port 21 for the connect probe.
    struct Expected {
      const char* address;
      int delay;
    } expected[] = {{"::1", 100}, {"127.0.0.11", 150}};
    std::size_t row = result.out.find("\r\n");
    for (const Expected& mirror : expected) {
      ASSERT_NE(row, std::string::npos) << result.out;
      std::size_t end = result.out.find("\r\n", row + 2);
      std::string line = result.out.substr(row + 2, end - row - 2);
      EXPECT_NE(line.find(std::string("\t") + mirror.address + "\t"), std::string::npos) << line;
      int measured = support::millisecondsOf(line.substr(line.rfind('\t') + 1));
      EXPECT_GE(measured, mirror.delay - 2) << line;
      EXPECT_LE(measured, mirror.delay + 250) << line;
      row = end;
    }

    std::lock_guard guard(statusMutex);
    ASSERT_NE(statusAtFetch, "") << "the page was never fetched";
    for (const char* set : {"CapEff", "CapPrm", "CapInh", "CapAmb"}) {
      EXPECT_EQ(statusField(statusAtFetch, set), "0000000000000000") << set << " when the page was fetched";
    }
    EXPECT_EQ(statusField(statusAtFetch, "NoNewPrivs"), "1") << "a program it starts could gain privileges";
  }
}

} // namespace
