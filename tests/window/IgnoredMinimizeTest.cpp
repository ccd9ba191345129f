// Window managers that ignore a minimize request (i3 tiles its windows; weston's Xwayland manager
// has no icons): the program only asks, and its window stays what the manager says it is, still
// painted and answering, instead of thinking itself minimized and freezing. Under weston also the
// clipboard: its manager accepts the program's save and then hands out nothing, so the program
// keeps the text itself.

#include "tests/support/DesktopProgram.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tests/support/XTestClient.h"
#include "tests/window/ProgramWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
  MirrorPage mirrors(/*withOsaka=*/true);
  auto program = start(FTP_SETTINGS);
  std::string window = windowAfterThePass();
  ASSERT_FALSE(window.empty()) << "no window, or the pass did not end";
  x("xdotool windowactivate --sync " + window);

  // 最小化(N): i3 leaves the window as it is.
  systemMenu(window, "n");
  ASSERT_TRUE(goneClass("zarnok-mirrors-menu"));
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

TEST_F(ProgramWindow, UnderWestonAnIgnoredMinimizeLeavesTheWindowPaintedAndTheCopiedTextOutlivesTheProgram) {
  Weston weston;
  startWeston(weston);
  if (!weston.process) {
    return;
  }
  MirrorPage mirror;
  auto program = start(FTP_SETTINGS, {{"DISPLAY", weston.display}});
  std::string window = waitForMainWindowOn(weston.display);
  ASSERT_FALSE(window.empty()) << "no window on Xwayland";
  ASSERT_TRUE(eventually([&] {
    return firstLine(weston.run("xdotool search --onlyvisible --name '^Zarnokへの道$' 2>/dev/null")) == window;
  })) << "the pass did not end";
  auto geometry = [&] { return geometryOf(window, weston.display); };
  // Weston places the window after mapping it: the pointer is put on the window until Xwayland has
  // it there and the window has stayed where it was read, and only then is the button pressed.
  Geometry at;
  auto clickAt = [&](int dx, int dy, const std::string& button) {
    bool pointed = eventually([&] {
      at = geometry();
      return at.x > 0 && pointWestonAt(weston.display, at.x + dx, at.y + dy, 1s) && geometry() == at;
    });
    x("xdotool click " + button);
    return pointed;
  };
  ASSERT_TRUE(clickAt(200, 100, "3")) << "Xwayland never had the pointer on the window; weston's log:\n"
                                      << weston.log();
  ASSERT_FALSE(waitForMenuOn(weston.display).empty()) << "a right-click opened no menu on its first item";
  x("xdotool key n");
  ASSERT_TRUE(eventually(
      [&] { return weston.run("xdotool search --onlyvisible --classname zarnok-mirrors-menu 2>/dev/null").empty(); }));
  // Still painted: a click selects the first row, and the selection shows.
  const int header = headerHeight(picture(window, weston.display));
  ASSERT_GT(header, 0);
  ASSERT_TRUE(clickAt(30, header + 4, "1"));
  EXPECT_TRUE(eventually([&] { return !selectedLines(picture(window, weston.display)).empty(); }))
      << "the window stopped painting after the minimize weston ignored";
  // Still answering: Ctrl+C copies the list.
  x("xdotool key ctrl+c");
  std::string copied;
  EXPECT_TRUE(eventually([&] {
    copied = weston.run("timeout 5 xclip -o -selection clipboard 2>/dev/null");
    return copied.find("東京ミラー") != std::string::npos;
  })) << copied;
  support::XTestClient desktop(weston.display);
  ASSERT_TRUE(desktop.connected());
  desktop.sendDeleteWindow(std::stoul(window));
  support::Run run = program->wait(30);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The keeper may take the selection back from weston's manager just after the program's end.
  EXPECT_TRUE(eventually([&] { return weston.run("timeout 5 xclip -o -selection clipboard 2>/dev/null") == copied; }))
      << "weston's manager took the text and handed out nothing";
  // The program's own keeper serves it.
  support::XTestClient reader(weston.display);
  std::string owner = weston.run("xprop -id " + std::to_string(reader.selectionOwner("CLIPBOARD")) + " _NET_WM_PID");
  std::string keeper = owner.substr(owner.find('=') == std::string::npos ? owner.size() : owner.find('=') + 1);
  EXPECT_NE(x("tr '\\0' ' ' < /proc/" + std::to_string(std::atol(keeper.c_str())) + "/cmdline 2>/dev/null")
                .find("--x11-clipboard-keeper"),
            std::string::npos)
      << owner;
  weston.run("sh -c 'printf other | xclip -i -selection clipboard >/dev/null 2>&1'");
}

} // namespace
} // namespace window_test
