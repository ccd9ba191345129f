// The program's window under Xvfb: closing it while a mirror is being measured, and copying the
// list while the pass runs.

#include "tests/e2e/Fixtures.h"
#include "tests/e2e/Xvfb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

constexpr const char* SETTINGS = "page\thttp://127.0.0.1/downloadsite.html\nmode\tftp\nloop\t1\ntimeout\t5000\n";

class Window : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::getenv("ZARNOK_NO_NETNS") != nullptr) {
      GTEST_SKIP() << "needs a private network namespace";
    }
    ASSERT_TRUE(m_x.ready()) << "Xvfb did not start";
  }

  // Waits until the greeter has accepted a connection: the probe of its mirror is under way.
  static bool probeStarted(const e2e::FtpGreeter& greeter, int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (greeter.connections() == 0) {
      if (std::chrono::steady_clock::now() > end) {
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  e2e::Xvfb m_x;
};

TEST_F(Window, ClosingDuringAProbeEndsAfterThatRow) {
  e2e::FtpGreeter slow("127.0.0.21", {e2e::Greeting::after(1500)});
  e2e::FtpGreeter next("127.0.0.22", {e2e::Greeting::after(10)});
  e2e::PageServer page("127.0.0.1", 80,
                       e2e::mirrorListPage({{"S", "Slow", "127.0.0.21"}, {"N", "Next", "127.0.0.22"}}));
  e2e::Program program({}, SETTINGS, {{"DISPLAY", m_x.display()}});
  std::string window = m_x.findWindow("Zarnok", 10000);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(probeStarted(slow, 10000));
  auto probeStart = std::chrono::steady_clock::now();
  EXPECT_EQ(m_x.windowName(window), "Zarnokへの道 - 計測中");
  m_x.run("xdotool windowfocus --sync " + window + " key alt+F4");

  // The window goes at once; the process stays until the slow row has its result.
  EXPECT_TRUE(m_x.findWindow("Zarnok", 0).empty() || m_x.findWindow("Zarnok", 300).empty());
  EXPECT_TRUE(program.running());
  e2e::Run run = program.wait(30);
  double afterProbeStart = std::chrono::duration<double>(std::chrono::steady_clock::now() - probeStart).count();
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_GE(afterProbeStart, 1.4) << "the program ended before the probe in progress did";
  EXPECT_EQ(next.connections(), 0) << "the pass went on to the next row after the close";
}

TEST_F(Window, CopyDuringThePassShowsUnmeasuredRowsWithAnEmptyTime) {
  e2e::FtpGreeter fast("127.0.0.21", {e2e::Greeting::after(5)});
  e2e::FtpGreeter slow("127.0.0.22", {e2e::Greeting::after(5000)});
  e2e::FtpGreeter last("127.0.0.23", {e2e::Greeting::after(5)});
  e2e::PageServer page("127.0.0.1", 80,
                       e2e::mirrorListPage({{"F", "Fast", "127.0.0.21"},
                                            {"S", "Slow", "127.0.0.22"},
                                            {"L", "Last", "127.0.0.23"}}));
  e2e::Program program({}, SETTINGS, {{"DISPLAY", m_x.display()}});
  std::string window = m_x.findWindow("Zarnok", 10000);
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(probeStarted(slow, 10000));
  // The system menu opens on a right-click with the copy command highlighted. A busy machine may
  // take a while to show it, so the copy is tried again with longer waits until text arrives.
  std::string text;
  for (int attempt = 1; attempt <= 5 && text.find("\r\n") == std::string::npos; ++attempt) {
    if (attempt > 1) {
      m_x.run("xdotool key Escape");
    }
    m_x.run("xdotool windowfocus --sync " + window + " mousemove --window " + window + " 40 40 click 3");
    std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
    m_x.run("xdotool key Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
    text = m_x.run("timeout 3 xclip -o -selection clipboard 2>/dev/null");
  }
  ASSERT_NE(text.find("\r\n"), std::string::npos) << "nothing was copied";
  std::string fastLine = text.substr(text.find("\r\n") + 2);
  fastLine = fastLine.substr(0, fastLine.find("\r\n"));
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "名前\t略称\tアドレス\tftp 応答時間");
  EXPECT_EQ(fastLine.substr(0, fastLine.rfind('\t')), "Fast\tF\t127.0.0.21");
  EXPECT_NE(fastLine.find("秒"), std::string::npos) << fastLine;
  EXPECT_NE(text.find("\r\nSlow\tS\t127.0.0.22\t\r\nLast\tL\t127.0.0.23\t\r\n"), std::string::npos) << text;

  std::string title;
  for (int tries = 0; tries < 150 && title != "Zarnokへの道"; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    title = m_x.windowName(window);
  }
  EXPECT_EQ(title, "Zarnokへの道") << "the title when the pass is over";
  m_x.run("xdotool windowfocus --sync " + window + " key alt+F4");
  e2e::Run run = program.wait(30);
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST_F(Window, AnUnreachablePageGivesTheMessageBoxThenExitCodeOne) {
  e2e::Program program({}, "page\thttp://127.0.0.1/downloadsite.html\n", {{"DISPLAY", m_x.display()}});
  // The message box is titled like the finished main window; the main window still measures.
  std::string box = m_x.findWindow("^Zarnokへの道$", 10000);
  ASSERT_FALSE(box.empty()) << "no message box";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(program.running()) << "the program must wait for the message to be dismissed";
  m_x.run("xdotool windowfocus --sync " + box + " key Return");
  e2e::Run run = program.wait(30);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 1) << run.err;
}

} // namespace
