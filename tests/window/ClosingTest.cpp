// Closing the window and failures of the pass, as a user meets them: the program ends within a
// second of the close whatever the pass waits for (a silent or trickling page server, a mirror that
// never greets or answers, a name server that never answers, with probes one after another or in
// parallel), and a failure the pass meets shows the message box and says why on standard error.

#include "tests/support/Eventually.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tests/support/Program.h"
#include "tests/window/ProgramWindow.h"
#include "tools/http-server/FixtureProcess.h"
#include "tools/icmp-responder/ResponderProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace window_test {
namespace {

using support::eventually;
using support::LoopbackServer;

// A file in /tmp holding the text, for a fixture or a bind mount; "" when it cannot be made.
std::string temporaryFile(const std::string& text) {
  char pattern[] = "/tmp/zarnok-window-closing-XXXXXX";
  int file = mkstemp(pattern);
  if (file < 0) {
    return "";
  }
  bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(file);
  if (!written) {
    std::remove(pattern);
    return "";
  }
  return pattern;
}

// A failure that is no input or output error (a proxy port that is not a number) takes the same
// path: the message box, then the reason on standard error naming the variable, and exit code 1.
TEST_F(ProgramWindow, AFailureOfTheDesktopsProxyShowsTheMessageBoxAndEndsWithOne) {
  auto program = start("page\thttp://127.0.0.1/downloadsite.html\n", {{"http_proxy", "http://proxy:abc/"}});
  std::string window = waitForClass("'^zarnok-mirrors$'");
  ASSERT_FALSE(window.empty());
  std::string dialog = waitForClass("zarnok-mirrors-dialog");
  ASSERT_FALSE(dialog.empty()) << "no message box: the failure was swallowed";
  x("xdotool windowfocus --sync " + dialog + " key Return");
  support::Run run = program->wait(30);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("http_proxy"), std::string::npos) << run.err;
}

// Closing the window ends the program at once, whatever the pass waits for: a page server that
// is silent or trickles a byte now and then, a mirror that never greets, a name server that never
// answers, in the one-after-another pass and with probes in parallel. Each of these held the
// program for 30 s or more (the trickle for ever) before.
class ClosingWindow : public ProgramWindow {
protected:
  // Closes the program's window with Alt+F4 and gives the seconds until the program ended.
  double closeAndWait(support::Program& program, support::Run& run) {
    std::string window = m_x->findWindow("Zarnok", 0);
    EXPECT_FALSE(window.empty()) << "the window is gone before the close";
    EXPECT_TRUE(program.running()) << "the program ended before the close";
    auto closed = std::chrono::steady_clock::now();
    x("xdotool windowfocus --sync " + window + " key alt+F4");
    run = program.wait(60);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
  }
  // The README promises one second; five keeps the test sure on a loaded machine and still tells
  // the bound from the 30 s and more of the waits themselves.
  static constexpr double ENDED_AT_ONCE = 5.0;
};

TEST_F(ClosingWindow, DuringASilentOrTricklingPageFetch) {
  // A byte every half second: the page would take many minutes, and no receive waits long.
  const std::string pageFile =
      temporaryFile(support::mirrorListPage({{"A", "Mirror A", "127.0.0.21"}, {"B", "Mirror B", "127.0.0.22"}}));
  ASSERT_FALSE(pageFile.empty());
  for (const char* mode : {"silent", "trickle"}) {
    SCOPED_TRACE(mode);
    fixture::FixtureProcess server("http-server",
                                   {"--file", pageFile, "--mode", mode, "--pause", "500", "127.0.0.1:80"});
    ASSERT_TRUE(server.ready()) << server.error();
    auto program = start(FTP_SETTINGS);
    ASSERT_FALSE(m_x->findWindow("Zarnok", 10000).empty());
    ASSERT_EQ(server.waitForLine("request 1", 10000), "request 1") << "the page was not asked for";
    support::Run run;
    double seconds = closeAndWait(*program, run);
    EXPECT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_LT(seconds, ENDED_AT_ONCE);
    EXPECT_EQ(run.err, "") << "closing is no failure";
  }
  std::remove(pageFile.c_str());
}

TEST_F(ClosingWindow, DuringAProbeOfAMirrorThatNeverGreets) {
  for (int parallel : {1, 4}) {
    SCOPED_TRACE(parallel);
    LoopbackServer silent("127.0.0.21", 21, LoopbackServer::silent());
    LoopbackServer next("127.0.0.22", 21, LoopbackServer::greetingAfter(10));
    LoopbackServer page(
        "127.0.0.1", 80,
        LoopbackServer::page(support::mirrorListPage({{"S", "Silent", "127.0.0.21"}, {"N", "Next", "127.0.0.22"}})));
    auto program = start("page\thttp://127.0.0.1/downloadsite.html\nmode\tftp\nloop\t1\ntimeout\t60000\nparallel\t" +
                         std::to_string(parallel) + "\n");
    ASSERT_FALSE(m_x->findWindow("Zarnok", 10000).empty());
    ASSERT_TRUE(eventually([&] { return silent.connections() > 0; })) << "the probe did not start";
    support::Run run;
    double seconds = closeAndWait(*program, run);
    EXPECT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_LT(seconds, ENDED_AT_ONCE);
    if (parallel == 1) {
      EXPECT_EQ(next.connections(), 0u) << "the pass went on to the next row after the close";
    }
  }
}

TEST_F(ClosingWindow, DuringAnEchoToAMirrorThatNeverAnswers) {
  ASSERT_TRUE(fixture::prepareEchoNamespace(true)) << "cannot set the namespace's ICMP sysctls";
  fixture::ResponderProcess responder({"127.0.0.11=drop", "127.0.0.12=0"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  LoopbackServer page(
      "127.0.0.1", 80,
      LoopbackServer::page(support::mirrorListPage({{"S", "Silent", "127.0.0.11"}, {"N", "Next", "127.0.0.12"}})));
  auto program = start("page\thttp://127.0.0.1/downloadsite.html\nloop\t1\ntimeout\t60000\n");
  ASSERT_FALSE(m_x->findWindow("Zarnok", 10000).empty());
  ASSERT_EQ(responder.requests(1, 10000).size(), 1u) << "the echo did not go out";
  support::Run run;
  double seconds = closeAndWait(*program, run);
  EXPECT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_LT(seconds, ENDED_AT_ONCE);
  EXPECT_EQ(responder.requests(2, 300).size(), 1u) << "the next mirror was probed after the close";
}

// The program resolves its mirrors' names through a name server that takes every query and never
// answers, set up in a mount namespace of the program's own (resolv.conf bound over the system's).
TEST_F(ClosingWindow, DuringANameLookupThatNeverEnds) {
  if (!std::filesystem::exists("/etc/resolv.conf")) {
    GTEST_SKIP() << "no /etc/resolv.conf to bind the test's own over";
  }
  ASSERT_TRUE(fixture::prepareEchoNamespace(true)) << "cannot set the namespace's ICMP sysctls";
  int nameServer = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(0x7F000035); // 127.0.0.53
  ASSERT_EQ(bind(nameServer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << "cannot bind port 53";
  const std::string resolvConf = temporaryFile("nameserver 127.0.0.53\noptions timeout:30 attempts:1\n");
  ASSERT_FALSE(resolvConf.empty());
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(support::mirrorListPage(
                          {{"A", "Slow A", "a.slow.example"}, {"B", "Slow B", "b.slow.example"}})));
  const char* cases[] = {
      "loop\t1\n",
      "loop\t1\nparallel\t4\n",
      "loop\t1\nmode\tftp\n",
      "loop\t1\nmode\tftp\nparallel\t4\n",
  };
  for (const char* settings : cases) {
    SCOPED_TRACE(settings);
    char query[512];
    while (recv(nameServer, query, sizeof query, MSG_DONTWAIT) > 0) {
    }
    support::Launch launch;
    launch.settings = std::string("page\thttp://127.0.0.1/downloadsite.html\n") + settings;
    launch.environment = {{"DISPLAY", m_x->display()}};
    launch.wrapper = {"/usr/bin/unshare",
                      "-m",
                      "/bin/sh",
                      "-c",
                      "mount --bind " + resolvConf + " /etc/resolv.conf && exec \"$@\"",
                      "sh"};
    support::Program program(launch);
    ASSERT_FALSE(m_x->findWindow("Zarnok", 10000).empty());
    pollfd entry{nameServer, POLLIN, 0};
    ASSERT_EQ(poll(&entry, 1, 10000), 1) << "no name was looked up";
    support::Run run;
    double seconds = closeAndWait(program, run);
    EXPECT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_LT(seconds, ENDED_AT_ONCE);
  }
  std::remove(resolvConf.c_str());
  close(nameServer);
}

} // namespace
} // namespace window_test
