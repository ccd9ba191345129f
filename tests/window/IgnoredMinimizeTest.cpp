// Window managers that ignore a minimize request (i3 tiles its windows; weston's Xwayland manager
// has no icons): the program only asks, and its window stays what the manager says it is, still
// painted and answering, instead of thinking itself minimized and freezing.

#include "tests/support/DesktopProgram.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tests/support/XTestClient.h"
#include "tests/window/ProgramWindow.h"

#include <gtest/gtest.h>

namespace window_test {
namespace {

using namespace std::chrono_literals;
using support::eventually;
using support::LoopbackServer;

// i3 with a configuration of its own (no bar, no key bindings), written into its home before it
// starts: it reads $XDG_CONFIG_HOME/i3/config.
std::unique_ptr<support::DesktopProgram> startI3(const std::string& display) {
  return std::make_unique<support::DesktopProgram>(
      display, std::vector<std::string>{"/bin/sh", "-c",
                                        "mkdir -p \"$XDG_CONFIG_HOME/i3\" && "
                                        "printf '# i3 config file (v4)\\nfont pango:monospace 8\\n' "
                                        "> \"$XDG_CONFIG_HOME/i3/config\" && exec /usr/bin/i3"});
}

TEST_F(ProgramWindow, UnderI3AnIgnoredMinimizeLeavesTheWindowPaintedAndAnswering) {
  if (!support::DesktopProgram::installed("/usr/bin/i3")) {
    GTEST_SKIP() << "i3 (i3-wm) is not installed";
  }
  auto i3 = startI3(m_x->display());
  support::XTestClient probe(m_x->display());
  ASSERT_TRUE(eventually([&] { return probe.windowManagerFrames(500); })) << "i3 did not start";
  LoopbackServer tokyo("127.0.0.21", 21, LoopbackServer::InTurn{{LoopbackServer::greetingAfter(10)}});
  LoopbackServer osaka("127.0.0.22", 21, LoopbackServer::InTurn{{LoopbackServer::greetingAfter(30)}});
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(support::mirrorListPage(
                          {{"TKY", cp932("東京ミラー"), "127.0.0.21"}, {"OSA", cp932("大阪ミラー"), "127.0.0.22"}})));
  auto program = start(FTP_SETTINGS);
  std::string window = waitForClass("tamsa-Window");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(eventually([&] { return title(window) == "Zarnokへの道"; }));
  x("xdotool windowactivate --sync " + window);

  // 最小化(N): i3 leaves the window as it is.
  systemMenu(window, "n");
  ASSERT_TRUE(goneClass("tamsa-Menu"));
  EXPECT_EQ(wmState(window), "Normal");
  // Still painted: the arrow key selects a row, and the selection shows.
  expectArrowKeysReachTheList(window);
  screenshot("i3-after-minimize.png", window);
  // Still answering: the menu opens again, and its close item ends the program.
  systemMenu(window, "c");
  support::Run run = program->wait(30);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

} // namespace
} // namespace window_test
