// The program's window as a user meets it, under an X server of the test's own: found by its class
// and title, the system menu from the keyboard and the mouse, the copy command feeding the X
// clipboard (also while the pass runs), closing (with probes in flight), the failure message box, and
// the end of the X server. Screenshots of the filled window, its menu and the message box are kept
// in the build folder (tests/window/*.png).

#include "tests/support/DesktopProgram.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tests/support/Program.h"
#include "tests/support/XTestClient.h"
#include "tests/support/Xvfb.h"
#include "tests/window/FcitxServer.h"
#include "tests/window/ProgramWindow.h"
#include "tools/http-server/FixtureProcess.h"
#include "tools/icmp-responder/ResponderProcess.h"

#include <gtest/gtest.h>

// After GoogleTest: Xlib's macros (None, Status) would break its headers.
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace window_test {
namespace {

using namespace std::chrono_literals;
using support::eventually;
using support::LoopbackServer;

// Context switches of every thread of a process so far: a program that polls wakes up for them.
long contextSwitches(const std::string& pid) {
  long total = 0;
  std::string tasks = "/proc/" + pid + "/task";
  DIR* directory = opendir(tasks.c_str());
  if (directory == nullptr) {
    return -1;
  }
  while (dirent* entry = readdir(directory)) {
    if (entry->d_name[0] == '.') {
      continue;
    }
    std::ifstream status(tasks + "/" + entry->d_name + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
        total += std::atol(line.substr(line.find(':') + 1).c_str());
      }
    }
  }
  closedir(directory);
  return total;
}

TEST_F(ProgramWindow, MenusCopyAndClose) {
  LoopbackServer tokyo("127.0.0.21", 21, LoopbackServer::InTurn{{LoopbackServer::greetingAfter(10)}});
  LoopbackServer osaka("127.0.0.22", 21, LoopbackServer::InTurn{{LoopbackServer::greetingAfter(900)}});
  LoopbackServer nagoya("127.0.0.23", 21, LoopbackServer::InTurn{{LoopbackServer::greetingAfter(150)}});
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(support::mirrorListPage({{"TKY", cp932("東京ミラー"), "127.0.0.21"},
                                                                    {"OSA", cp932("大阪ミラー"), "127.0.0.22"},
                                                                    {"NGO", cp932("名古屋ミラー"), "127.0.0.23"}})));
  auto program = start(FTP_SETTINGS);

  std::string window = waitForClass("'^zarnok-mirrors$'");
  ASSERT_FALSE(window.empty()) << "no window named zarnok-mirrors";
  EXPECT_EQ(firstLine(x("xdotool search --name '^Zarnokへの道 - 計測中$'")), window);
  EXPECT_EQ(title(window), "Zarnokへの道 - 計測中");
  ASSERT_TRUE(eventually([&] { return title(window) == "Zarnokへの道"; })) << "title stayed " << title(window);
  EXPECT_EQ(firstLine(x("xdotool search --name '^Zarnokへの道$'")), window);
  std::string properties = x("xprop -id " + window);
  EXPECT_NE(properties.find("WM_CLASS(STRING) = \"zarnok-mirrors\", \"Zarnok-mirrors\""), std::string::npos);
  EXPECT_NE(properties.find("_NET_WM_ICON(CARDINAL)"), std::string::npos) << "the class icon is not on the window";
  screenshot("zarnok-mirrors-window.png", window);

  // Idle after the pass: no thread of the program wakes up while nothing happens. The two seconds
  // are the span measured, not a wait for something.
  std::string pid = firstLine(x("xdotool getwindowpid " + window));
  long before = contextSwitches(pid);
  std::this_thread::sleep_for(2s);
  long after = contextSwitches(pid);
  ASSERT_GE(before, 0);
  EXPECT_LE(after - before, 3) << "the idle program woke up " << (after - before) << " times in 2 s";

  // Shift+F10 opens the system menu on its first item, the copy command; Enter carries it out.
  x("xdotool windowfocus --sync " + window + " key shift+F10");
  std::string menu = waitForMenu();
  ASSERT_FALSE(menu.empty()) << "Shift+F10 opened no menu on its first item";
  std::string keyboardMenu = pixelsOf(menu);
  screenshot("zarnok-mirrors-menu.png");
  x("xdotool key Return");
  ASSERT_TRUE(goneClass("zarnok-mirrors-menu"));
  std::string copied = clipboardOnceItHolds("名古屋ミラー");
  ASSERT_NE(copied.find("名古屋ミラー"), std::string::npos) << copied;
  EXPECT_EQ(copied.substr(0, copied.find("\r\n")), "名前\t略称\tアドレス\tftp 応答時間");
  std::istringstream lines(copied);
  std::string line;
  std::vector<std::string> rows;
  while (std::getline(lines, line)) {
    ASSERT_FALSE(line.empty()) << "a line that does not end in CR LF";
    EXPECT_EQ(line.back(), '\r') << line;
    std::size_t abbreviation = line.find('\t') + 1;
    rows.push_back(line.substr(abbreviation, line.find('\t', abbreviation) - abbreviation));
  }
  // Fastest first.
  EXPECT_EQ(rows, (std::vector<std::string>{"略称", "TKY", "NGO", "OSA"})) << copied;
  EXPECT_EQ(copied.back(), '\n');
  EXPECT_EQ(copied.find('\0'), std::string::npos);

  // A right-click anywhere opens the same menu, again on its first item; Escape closes it.
  x("xdotool mousemove --window " + window + " 200 80 click 3");
  menu = waitForMenu();
  ASSERT_FALSE(menu.empty()) << "a right-click opened no menu on its first item";
  EXPECT_TRUE(pixelsOf(menu) == keyboardMenu) << "the menu of the right-click looks different";
  x("xdotool key Escape");
  ASSERT_TRUE(goneClass("zarnok-mirrors-menu"));

  x("xdotool windowfocus --sync " + window + " key alt+F4");
  support::Run run = program->wait(30);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Copy, close, paste elsewhere: the text outlives the program, in a process that keeps it until
  // another client takes the selection.
  EXPECT_TRUE(clipboardStillHolds(copied)) << "the copied text went with the program";
  support::XTestClient other(m_x->display());
  ASSERT_TRUE(other.connected());
  std::string owner = x("xprop -id " + std::to_string(other.selectionOwner("CLIPBOARD")) + " _NET_WM_PID");
  std::string keeper = "/proc/" + std::to_string(std::atol(owner.substr(owner.find('=') + 1).c_str()));
  ASSERT_EQ(::access(keeper.c_str(), F_OK), 0) << owner;
  x("printf other | xclip -i -selection clipboard >/dev/null 2>&1");
  EXPECT_TRUE(eventually([&] {
    std::ifstream status(keeper + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("State:", 0) == 0) {
        return line.find('Z') != std::string::npos;
      }
    }
    return true;
  })) << "the keeper still runs after another client took the selection";
}

// With a clipboard manager that speaks SAVE_TARGETS running, the manager takes the text when the
// program ends, and no keeper is left.
TEST_F(ProgramWindow, CopiedTextIsSavedByARunningClipboardManager) {
  if (!clipboardManagerInstalled()) {
    GTEST_SKIP() << "xfsettingsd (xfce4-settings) or dbus-run-session is not installed";
  }
  support::XTestClient other(m_x->display());
  ASSERT_TRUE(other.connected());
  std::unique_ptr<support::DesktopProgram> manager = startClipboardManager();
  ASSERT_NE(manager, nullptr);
  MirrorPage mirror;
  auto program = start(FTP_SETTINGS);
  std::string window = windowAfterThePass();
  ASSERT_FALSE(window.empty()) << "no window, or the pass did not end";
  systemMenu(window, "Return");
  std::string copied = clipboardOnceItHolds("東京ミラー");
  ASSERT_NE(copied.find("東京ミラー"), std::string::npos) << copied;
  unsigned long owner = other.selectionOwner("CLIPBOARD");
  other.sendDeleteWindow(std::stoul(window));
  support::Run run = program->wait(30);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(eventually([&] {
    unsigned long now = other.selectionOwner("CLIPBOARD");
    return now != 0 && now != owner;
  })) << "the manager did not take the selection";
  EXPECT_TRUE(clipboardStillHolds(copied));
  EXPECT_TRUE(eventually([&] { return !keeperOwnsTheClipboard(); }))
      << "a keeper holds the text although the manager saved it";
}

TEST_F(ProgramWindow, CopyDuringThePassShowsUnmeasuredRowsWithAnEmptyTime) {
  LoopbackServer fast("127.0.0.21", 21, LoopbackServer::InTurn{{LoopbackServer::greetingAfter(5)}});
  LoopbackServer slow("127.0.0.22", 21, LoopbackServer::InTurn{{LoopbackServer::greetingAfter(5000)}});
  LoopbackServer last("127.0.0.23", 21, LoopbackServer::InTurn{{LoopbackServer::greetingAfter(5)}});
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(support::mirrorListPage(
                          {{"F", "Fast", "127.0.0.21"}, {"S", "Slow", "127.0.0.22"}, {"L", "Last", "127.0.0.23"}})));
  auto program = start(FTP_SETTINGS);
  std::string window = waitForClass("'^zarnok-mirrors$'");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(eventually([&] { return slow.connections() > 0; })) << "the pass did not reach the slow mirror";
  // The system menu opens on a right-click with the copy command highlighted; Enter is pressed
  // once the menu shows it.
  x("xdotool windowfocus --sync " + window + " mousemove --window " + window + " 40 40 click 3");
  ASSERT_FALSE(waitForMenu().empty()) << "a right-click opened no menu on its first item";
  x("xdotool key Return");
  ASSERT_TRUE(goneClass("zarnok-mirrors-menu"));
  std::string text = clipboardOnceItHolds("\r\nLast");
  ASSERT_NE(text.find("\r\n"), std::string::npos) << "nothing was copied";
  std::string fastLine = text.substr(text.find("\r\n") + 2);
  fastLine = fastLine.substr(0, fastLine.find("\r\n"));
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "名前\t略称\tアドレス\tftp 応答時間");
  EXPECT_EQ(fastLine.substr(0, fastLine.rfind('\t')), "Fast\tF\t127.0.0.21");
  EXPECT_NE(fastLine.find("秒"), std::string::npos) << fastLine;
  EXPECT_NE(text.find("\r\nSlow\tS\t127.0.0.22\t\r\nLast\tL\t127.0.0.23\t\r\n"), std::string::npos) << text;

  EXPECT_TRUE(eventually([&] { return title(window) == "Zarnokへの道"; })) << "the title when the pass is over";
  x("xdotool windowfocus --sync " + window + " key alt+F4");
  support::Run run = program->wait(30);
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

// Sixteen mirrors that never answer are probed at once, each echo waiting up to a minute, and
// more mirrors come after them. Closing the window drops the probes in flight: the program ends
// well inside the time-out, and no later mirror is ever sent an echo.
TEST_F(ProgramWindow, ClosingWithSixteenProbesInFlightEndsLeavingLaterRowsUnmeasured) {
  ASSERT_TRUE(fixture::prepareEchoNamespace(true)) << "cannot set the namespace's ICMP sysctls";
  std::vector<std::string> responses;
  std::vector<support::Mirror> mirrors;
  for (int index = 1; index <= 24; ++index) {
    std::string address = "127.0.3." + std::to_string(index);
    responses.push_back(address + (index <= 16 ? "=drop" : "=0"));
    mirrors.push_back({"M" + std::to_string(index), "Mirror " + std::to_string(index), address});
  }
  fixture::ResponderProcess responder(responses);
  ASSERT_TRUE(responder.ready()) << responder.error();
  LoopbackServer page("127.0.0.1", 80, LoopbackServer::page(support::mirrorListPage(mirrors)));
  auto program = start("page\thttp://127.0.0.1/downloadsite.html\nloop\t1\ntimeout\t60000\nparallel\t16\n");
  std::string window = m_x->findWindow("Zarnok", 10000);
  ASSERT_FALSE(window.empty());
  ASSERT_EQ(responder.requests(16, 10000).size(), 16U) << "the sixteen probes did not all start";
  x("xdotool windowfocus --sync " + window + " key alt+F4");
  support::Run run = program->wait(30);
  EXPECT_TRUE(run.finished) << "the program waited for its probes in flight";
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> requests = responder.requests(17, 300);
  EXPECT_EQ(requests.size(), 16U) << "a later mirror was probed after the close";
  for (const std::string& request : requests) {
    int host = std::atoi(request.substr(std::string("request 127.0.3.").size()).c_str());
    EXPECT_LE(host, 16) << request;
  }
}

TEST_F(ProgramWindow, DesktopCloseRequestEndsWithZero) {
  MirrorPage mirror;
  auto program = start(FTP_SETTINGS);
  std::string window = windowAfterThePass();
  ASSERT_FALSE(window.empty()) << "no window, or the pass did not end";
  // What a desktop's window manager sends for its close button.
  support::XTestClient desktop(m_x->display());
  ASSERT_TRUE(desktop.connected());
  desktop.sendDeleteWindow(std::stoul(window));
  support::Run run = program->wait(30);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

// The page cannot be fetched (nothing listens on port 80): a message box owned by the main window,
// which has the keyboard without anyone giving it the focus; the program waits for it to be
// dismissed and then ends with 1.
TEST_F(ProgramWindow, UnreachablePageShowsTheMessageBoxAndEndsWithOne) {
  auto program = start(FTP_SETTINGS);
  std::string window = waitForClass("'^zarnok-mirrors$'");
  ASSERT_FALSE(window.empty());
  std::string dialog = waitForClass("zarnok-mirrors-dialog");
  ASSERT_FALSE(dialog.empty()) << "no message box";
  EXPECT_EQ(title(dialog), "Zarnokへの道");
  std::string properties = x("xprop -id " + dialog);
  std::ostringstream owner;
  owner << "WM_TRANSIENT_FOR(WINDOW): window id # 0x" << std::hex << std::stoul(window);
  EXPECT_NE(properties.find(owner.str()), std::string::npos) << properties;
  EXPECT_NE(properties.find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos);
  // Fixed in size: its least and largest sizes are its size, and it offers moving and closing only.
  auto sizeAfter = [&](const std::string& label) {
    std::size_t at = properties.find(label);
    return at == std::string::npos ? std::string("none") : firstLine(properties.substr(at + label.size()));
  };
  std::string size = sizeAfter("program specified size: ");
  EXPECT_EQ(sizeAfter("program specified minimum size: "), size) << properties;
  EXPECT_EQ(sizeAfter("program specified maximum size: "), size) << properties;
  EXPECT_NE(properties.find("_MOTIF_WM_HINTS"), std::string::npos) << properties;
  screenshot("zarnok-mirrors-message.png");

  ASSERT_TRUE(hasTheKeyboard(dialog)) << "the message box did not take the keyboard";
  x("xdotool key Return");
  support::Run run = program->wait(30);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 1) << run.err;
}

// The same failure in the default mode, with the message box found by its title as a user sees it.
TEST_F(ProgramWindow, UnreachablePageWaitsForTheMessageToBeDismissed) {
  auto program = start("page\thttp://127.0.0.1/downloadsite.html\n");
  // The message box is titled like the finished main window; the main window still measures.
  std::string box = m_x->findWindow("^Zarnokへの道$", 10000);
  ASSERT_FALSE(box.empty()) << "no message box";
  EXPECT_TRUE(support::throughout([&] { return program->running(); }, 300ms))
      << "the program must wait for the message to be dismissed";
  x("xdotool windowfocus --sync " + box + " key Return");
  support::Run run = program->wait(30);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 1) << run.err;
}

// A page server that answers with an error status: the same message box, then exit code 1.
TEST_F(ProgramWindow, AnErrorStatusShowsTheMessageBoxAndEndsWithOne) {
  char pattern[] = "/tmp/zarnok-window-404-XXXXXX";
  int descriptor = mkstemp(pattern);
  ASSERT_GE(descriptor, 0);
  static constexpr char response[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nNot found";
  ASSERT_EQ(write(descriptor, response, sizeof response - 1), static_cast<ssize_t>(sizeof response - 1));
  close(descriptor);
  std::string file = pattern;
  fixture::FixtureProcess server("http-server", {"--raw", "--file", file, "127.0.0.1:80"});
  std::remove(file.c_str());
  ASSERT_TRUE(server.ready()) << server.error();
  auto program = start(FTP_SETTINGS);
  std::string dialog = waitForClass("zarnok-mirrors-dialog");
  ASSERT_FALSE(dialog.empty()) << "no message box for a 404";
  EXPECT_EQ(title(dialog), "Zarnokへの道");
  EXPECT_TRUE(support::throughout([&] { return program->running(); }, 300ms))
      << "the program must wait for the message to be dismissed";
  screenshot("zarnok-mirrors-status-message.png");
  x("xdotool windowfocus --sync " + dialog + " key Return");
  support::Run run = program->wait(30);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 1) << run.err;
}

// Under a real window manager (openbox), the system menu's commands go through it: maximizing stays
// within the work area (the process stays small), restoring gives back the exact geometry, and the
// menu offers what fits the state the manager reports, also after a maximize it did by itself.
TEST_F(ProgramWindow, UnderOpenboxTheSystemMenuWorksThroughTheWindowManager) {
  if (!support::DesktopProgram::installed("/usr/bin/openbox")) {
    GTEST_SKIP() << "openbox is not installed";
  }
  auto openbox = startOpenbox();
  ASSERT_NE(openbox, nullptr);
  MirrorPage mirrors(/*withOsaka=*/true);
  auto program = start(FTP_SETTINGS);
  std::string window = windowAfterThePass();
  ASSERT_FALSE(window.empty()) << "no window, or the pass did not end";
  std::string pid = firstLine(x("xdotool getwindowpid " + window));
  std::string hints = x("xprop -id " + window + " WM_NORMAL_HINTS");
  EXPECT_EQ(hints.find("user specified location"), std::string::npos) << hints;
  EXPECT_NE(hints.find("program specified minimum size"), std::string::npos) << hints;

  x("xdotool windowactivate --sync " + window);
  expectArrowKeysReachTheList(window);
  Geometry normal = geometryOf(window);
  long memoryBefore = residentKilobytes(pid);

  systemMenu(window, "x");
  Geometry maximized;
  EXPECT_TRUE(eventually([&] {
    maximized = geometryOf(window);
    return maximizedByTheManager(window) && maximized.width > normal.width && maximized.height > normal.height;
  })) << "not maximized: "
      << describe(maximized);
  EXPECT_TRUE(maximized.x >= 0 && maximized.y >= 0 && maximized.x + maximized.width <= 1024 &&
              maximized.y + maximized.height <= 768)
      << "beyond the work area: " << describe(maximized);
  expectSmallAfterMaximizing(memoryBefore, residentKilobytes(pid));
  screenshot("openbox-maximized.png");

  // 最大化 is greyed now, so the menu stays open for 元のサイズに戻す.
  systemMenu(window, "x r");
  EXPECT_TRUE(eventually([&] { return geometryOf(window) == normal; }))
      << "restored to " << describe(geometryOf(window)) << ", was " << describe(normal);
  screenshot("openbox-restored.png");

  // Maximized by the manager, as a pager or the title bar asks it: the menu follows.
  support::XTestClient pager(m_x->display());
  ASSERT_TRUE(pager.connected());
  pager.requestMaximized(std::stoul(window), true);
  ASSERT_TRUE(eventually([&] { return maximizedByTheManager(window) && geometryOf(window).width > normal.width; }));
  systemMenu(window, "x r");
  EXPECT_TRUE(eventually([&] { return geometryOf(window) == normal; }))
      << "the menu did not offer 元のサイズに戻す after the manager maximized the window";

  // Moved by the manager, the window still knows where it is: a right-click opens the menu there.
  x("xdotool windowmove " + window + " 300 250");
  ASSERT_TRUE(eventually([&] { return geometryOf(window).x != normal.x; }));
  Geometry moved = geometryOf(window);
  x("xdotool mousemove " + std::to_string(moved.x + 100) + " " + std::to_string(moved.y + 50) + " click 3");
  std::string menu = waitForMenu();
  ASSERT_FALSE(menu.empty()) << "a right-click opened no menu on its first item";
  Geometry at = geometryOf(menu);
  EXPECT_EQ(at.x, moved.x + 100);
  EXPECT_EQ(at.y, moved.y + 50);
  x("xdotool key Escape");
  ASSERT_TRUE(goneClass("zarnok-mirrors-menu"));

  systemMenu(window, "n");
  EXPECT_TRUE(eventually([&] { return wmState(window) == "Iconic"; })) << "WM_STATE " << wmState(window);
  x("xdotool windowactivate " + window);
  EXPECT_TRUE(eventually([&] { return wmState(window) == "Normal" && !visibleOfClass("'^zarnok-mirrors$'").empty(); }))
      << "the minimized window did not come back";

  pager.sendDeleteWindow(std::stoul(window));
  support::Run run = program->wait(30);
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

// With no window manager the platform does it alone: maximized to the screen (there is no work area
// property), restored exactly, and minimized so that mapping the window brings it back.
TEST_F(ProgramWindow, AloneTheProgramMaximizesWithinTheScreenAndMinimizesRestorably) {
  MirrorPage mirror;
  auto program = start(FTP_SETTINGS);
  std::string window = windowAfterThePass();
  ASSERT_FALSE(window.empty()) << "no window, or the pass did not end";
  std::string pid = firstLine(x("xdotool getwindowpid " + window));
  std::string hints = x("xprop -id " + window + " WM_NORMAL_HINTS");
  EXPECT_EQ(hints.find("location"), std::string::npos) << "no position was asked for: " << hints;

  x("xdotool windowfocus --sync " + window);
  expectArrowKeysReachTheList(window);
  Geometry normal = geometryOf(window);
  long memoryBefore = residentKilobytes(pid);
  systemMenu(window, "x");
  EXPECT_TRUE(eventually([&] {
    return geometryOf(window) == (Geometry{0, 0, 1024, 768});
  })) << "maximized to "
      << describe(geometryOf(window));
  expectSmallAfterMaximizing(memoryBefore, residentKilobytes(pid));
  systemMenu(window, "x r");
  EXPECT_TRUE(eventually([&] { return geometryOf(window) == normal; }))
      << "restored to " << describe(geometryOf(window)) << ", was " << describe(normal);

  systemMenu(window, "n");
  EXPECT_TRUE(eventually([&] { return x("xwininfo -id " + window).find("IsUnMapped") != std::string::npos; }));
  x("xdotool windowmap " + window);
  EXPECT_TRUE(eventually([&] { return !visibleOfClass("'^zarnok-mirrors$'").empty(); }));
  EXPECT_EQ(geometryOf(window), normal);
  // It answers again, restored: 元のサイズに戻す is greyed and 閉じる closes.
  systemMenu(window, "r c");
  support::Run run = program->wait(30);
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

// Under weston with Xwayland (weston's x11 backend, nested in the test's Xvfb, gives it a keyboard
// and a pointer), which sends no synthetic ConfigureNotify after reparenting or a drag: once the
// window was dragged by its title bar, a right-click still opens the menu at the pointer.
TEST_F(ProgramWindow, UnderXwaylandTheMenuOpensAtThePointerAfterADrag) {
  Weston weston;
  startWeston(weston);
  if (!weston.process) {
    return;
  }
  LoopbackServer page("127.0.0.1", 80, LoopbackServer::page(support::mirrorListPage({})));
  auto program = start(FTP_SETTINGS, {{"DISPLAY", weston.display}});
  std::string window = waitForMainWindowOn(weston.display);
  ASSERT_FALSE(window.empty()) << "no window on Xwayland";
  auto geometry = [&](const std::string& id) { return geometryOf(id, weston.display); };
  Geometry before;

  // The window is where it was read only once weston has placed it: a window mapped a moment ago is
  // moved into its frame after that, so the title bar is looked for again until the pointer is on it
  // and the window has stayed where it was.
  int grabX = -1;
  int grabY = -1;
  ASSERT_TRUE(eventually([&] {
    before = geometry(window);
    grabX = before.x + 50;
    grabY = before.y - 12; // the title bar weston draws above the client area
    return before.x > 0 && pointWestonAt(weston.display, grabX, grabY, 1s) && geometry(window) == before;
  })) << "Xwayland never had the pointer on the title bar at "
      << grabX << "," << grabY << " of " << describe(before) << " but at " << weston.run("xdotool getmouselocation")
      << "; weston's log:\n"
      << weston.log();
  // Weston starts the move once its window manager has seen the press, a round trip through
  // Xwayland later; the pointer creeps along the title bar until the window follows, and the drag
  // is over when the window has followed the last move down as well.
  x("xdotool mousedown 1");
  int step = 0;
  bool follows = eventually([&] {
    step = std::min(step + 2, 250);
    x("xdotool mousemove " + std::to_string(grabX + step) + " " + std::to_string(grabY));
    return geometry(window).x != before.x;
  });
  bool down = follows && eventually([&] {
                x("xdotool mousemove " + std::to_string(grabX + step + 40) + " " + std::to_string(grabY + 40));
                return geometry(window).y != before.y;
              });
  x("xdotool mouseup 1");
  ASSERT_TRUE(follows && down) << "the drag did not move the window (" << describe(geometry(window))
                               << "); weston's log:\n"
                               << weston.log();
  Geometry dragged = geometry(window);

  int pointerX = dragged.x + 100;
  int pointerY = dragged.y + 50;
  ASSERT_TRUE(pointWestonAt(weston.display, pointerX, pointerY, 15s))
      << "Xwayland did not get the pointer back after the drag";
  x("xdotool click 3");
  std::string menu = waitForMenuOn(weston.display);
  ASSERT_FALSE(menu.empty()) << "a right-click opened no menu on its first item; weston's log:\n" << weston.log();
  Geometry at = geometry(menu);
  EXPECT_EQ(at.x, pointerX) << "the menu opened at " << describe(at);
  EXPECT_EQ(at.y, pointerY) << "the menu opened at " << describe(at);
  x("xdotool key Escape");
  program.reset();
}

TEST_F(ProgramWindow, WindowDestroyedByAnotherProgramEndsWithOne) {
  LoopbackServer page("127.0.0.1", 80, LoopbackServer::page(support::mirrorListPage({})));
  auto program = start(FTP_SETTINGS);
  std::string window = waitForClass("'^zarnok-mirrors$'");
  ASSERT_FALSE(window.empty());
  x("xdotool windowclose " + window);
  support::Run run = program->wait(30);
  EXPECT_TRUE(run.finished) << "the program ran on without its window";
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("destroyed the window"), std::string::npos) << run.err;
}

TEST_F(ProgramWindow, LosingTheXServerEndsTheProgramWithOne) {
  // A mirror that accepts and never greets: the probe waits on it until its time-out.
  int listener = support::listenOn("127.0.0.21", 21);
  ASSERT_GE(listener, 0);
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(support::mirrorListPage({{"SLW", cp932("遅いミラー"), "127.0.0.21"}})));
  auto program = start(FTP_SETTINGS);
  ASSERT_FALSE(waitForClass("'^zarnok-mirrors$'").empty());
  pollfd probe{listener, POLLIN, 0};
  ASSERT_EQ(poll(&probe, 1, 15000), 1) << "the pass did not reach the probe";
  int connection = accept(listener, nullptr, nullptr);
  m_x->stop();
  support::Run run = program->wait(30);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("closed the connection"), std::string::npos) << run.err;
  EXPECT_LT(run.seconds, 15) << "the program waited for the probe it could not show";
  close(connection);
  close(listener);
}

// The list as a user works it while the pass runs: a row selected, then its label edited past the
// column's width with the caret moved by a click, while the pass moves that row to the top; the
// edit and the selection go with the row, and Ctrl+C copies the list.
TEST_F(ProgramWindow, ASelectedRowAndItsEditSurviveTheRowMoveAndCtrlCCopies) {
  LoopbackServer slow("127.0.0.21", 21, LoopbackServer::InTurn{{LoopbackServer::greetingAfter(9000)}});
  LoopbackServer fast("127.0.0.22", 21, LoopbackServer::InTurn{{LoopbackServer::greetingAfter(10)}});
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(support::mirrorListPage(
                          {{"SLW", cp932("遅いミラー"), "127.0.0.21"}, {"FST", cp932("速いミラー"), "127.0.0.22"}})));
  // XMODIFIERS names an input method that is not running: the keys work without one.
  auto program = start("page\thttp://127.0.0.1/downloadsite.html\nmode\tftp\nloop\t1\ntimeout\t12000\n",
                       {{"XMODIFIERS", "@im=not-running"}});
  std::string window = waitForClass("'^zarnok-mirrors$'");
  ASSERT_FALSE(window.empty());
  x("xdotool windowfocus --sync " + window);
  // Ctrl+C copies once the rows are in: both, in page order, the slow one still unmeasured.
  std::string copied;
  ASSERT_TRUE(eventually([&] {
    x("xdotool key ctrl+c");
    copied = x("timeout 5 xclip -o -selection clipboard 2>/dev/null");
    return copied.find("速いミラー") != std::string::npos;
  })) << "Ctrl+C gave: "
      << copied;
  EXPECT_LT(copied.find("遅いミラー"), copied.find("速いミラー"));

  Picture shot = picture(window);
  const int header = headerHeight(shot);
  ASSERT_GT(header, 8);
  const int rowHeight = header - 4; // rows are the font's height + 4, the header + 8
  const int row1 = header + rowHeight + rowHeight / 2;
  click(window, 30, row1);
  ASSERT_TRUE(eventually([&] {
    std::vector<int> lines = selectedLines(picture(window));
    return !lines.empty() && lines.front() >= header + rowHeight;
  })) << "the click did not select row 1";
  const std::vector<int> before = selectedLines(picture(window));

  // A second click on the label opens the edit; the text typed is wider than the 100-pixel column.
  click(window, 30, row1);
  std::string const typed = "abcdefghijklmnopqrstuvwxyz0123456789";
  x("xdotool type --delay 20 " + typed);
  ASSERT_TRUE(eventually([&] {
    // The box has grown past the column: its frame runs along the row's top well beyond x = 100.
    Picture now = picture(window);
    for (int px = 10; px < 220; ++px) {
      if (now.at(px, header + rowHeight) != 0x000000u) {
        return false;
      }
    }
    return true;
  })) << "the edit box did not grow with the text";
  screenshot("list-edit-past-the-column.png", window);
  // A click in the middle of the text puts the caret there; what is typed next goes in between.
  click(window, 110, row1);
  x("xdotool type Z");
  ASSERT_EQ(title(window), "Zarnokへの道 - 計測中") << "the pass ended before the edit was made; the test was too slow";

  ASSERT_TRUE(eventually([&] { return title(window) == "Zarnokへの道"; }, 30s)) << "the pass did not end";
  screenshot("list-edit-after-the-move.png", window);
  x("xdotool key Return");
  std::vector<int> after;
  ASSERT_TRUE(eventually([&] {
    after = selectedLines(picture(window));
    return !after.empty() && after.front() < before.front();
  })) << "the moved row lost its selection";
  EXPECT_EQ(after.front(), before.front() - rowHeight);
  EXPECT_EQ(after.size(), before.size());

  x("xdotool key ctrl+c");
  copied = clipboardOnceItHolds("遅いミラー\tSLW");
  std::string const firstRow = copied.substr(copied.find("\r\n") + 2);
  std::string const label = firstRow.substr(0, firstRow.find('\t'));
  std::size_t const z = label.find('Z');
  ASSERT_NE(z, std::string::npos) << "the edit was lost: row 0 is " << firstRow;
  EXPECT_GT(z, 0u) << "the click did not move the caret";
  EXPECT_LT(z, typed.size()) << "the click did not move the caret";
  EXPECT_EQ(label.substr(0, z) + label.substr(z + 1), typed);
  EXPECT_NE(firstRow.find("\tFST\t127.0.0.22\t"), std::string::npos) << firstRow;
}

// Columns past the right edge of a narrowed window come into view with the Right key.
TEST_F(ProgramWindow, AColumnPastTheRightEdgeScrollsIntoView) {
  MirrorPage mirror;
  auto program = start(FTP_SETTINGS);
  std::string window = windowAfterThePass();
  ASSERT_FALSE(window.empty()) << "no window, or the pass did not end";
  x("xdotool windowsize --sync " + window + " 250 160");
  // Four columns of 100: the last one's left edge is past 250, and after scrolling all the way it
  // lies at 150, its divider line in the header at x = 149.
  ASSERT_TRUE(eventually([&] { return picture(window).width == 250; }));
  Picture shot = picture(window);
  ASSERT_NE(shot.at(149, 6), 0xA0A0A0u);
  x("xdotool windowfocus --sync " + window);
  const int header = headerHeight(shot);
  click(window, 30, header + 4);
  for (int i = 0; i < 10; ++i) {
    x("xdotool key Right");
  }
  ASSERT_TRUE(eventually([&] { return picture(window).at(149, 6) == 0xA0A0A0u; })) << "the columns did not scroll";
  screenshot("list-scrolled-right.png", window);
  shot = picture(window);
  int ink = 0;
  for (int py = header; py < header + 20; ++py) {
    for (int px = 156; px < 240; ++px) {
      ink += shot.at(px, py) != 0xFFFFFFu && shot.at(px, py) != 0x0078D7u;
    }
  }
  EXPECT_GT(ink, 10) << "no time text in the last column";
  // The wheel with Shift held scrolls them back: column 0's divider is at x = 99 again.
  x("xdotool mousemove --window " + window + " 100 " + std::to_string(header + 4) +
    " keydown shift click --repeat 8 4 keyup shift");
  EXPECT_TRUE(eventually([&] { return picture(window).at(99, 6) == 0xA0A0A0u; }))
      << "Shift and the wheel did not scroll";
}

// On a screen the desktop calls 192 dpi (Xft.dpi in the root window's resources, as xrdb sets it)
// the window, its text, its columns and its icon are twice their size at 96 dpi. (-nocpp: xrdb
// would run the C preprocessor, which a machine need not have.)
TEST_F(ProgramWindow, AtXftDpi192TheWindowItsTextAndItsIconAreTwiceTheSize) {
  int status = -1;
  m_x->run("sh -c \"echo 'Xft.dpi: 192' | xrdb -nocpp -merge\"", &status);
  ASSERT_EQ(status, 0) << "xrdb failed";
  std::string const resources = x("xprop -root RESOURCE_MANAGER");
  ASSERT_NE(resources.find("Xft.dpi:\\t192"), std::string::npos) << resources;
  MirrorPage mirror;
  auto program = start(FTP_SETTINGS);
  std::string window = windowAfterThePass();
  ASSERT_FALSE(window.empty()) << "no window, or the pass did not end";
  Picture shot = picture(window);
  // The X window is the client area: the 880 × 320 window less its frame, which doubles too (8 a
  // side, 38 for the caption), so exactly twice the 432 × 133 of 96 dpi.
  EXPECT_EQ(shot.width, 864);
  EXPECT_EQ(shot.height, 266);
  screenshot("window-at-192-dpi.png", window);
  // The header is the font's height + 8: a 24-pixel font makes it about twice the 96 dpi one.
  const int header = headerHeight(shot);
  EXPECT_GE(header, 24 + 8);
  EXPECT_LE(header, 30 + 8);
  // The columns are 200 wide: the first divider in the header is at x = 199.
  EXPECT_EQ(shot.at(199, header / 2), 0xA0A0A0u);
  std::string const icon = x("xprop -id " + window + " _NET_WM_ICON | head -c 200");
  EXPECT_NE(icon.find("Icon (64 x 64)"), std::string::npos) << icon;
}

// Kana through a real input method: fcitx5's XIM server with anthy, switched on with its key
// (Ctrl+Space) in the label edit; the composed text is committed with Enter and becomes the label.
TEST_F(ProgramWindow, KanaCommittedThroughTheInputMethodBecomesTheLabel) {
  if (!FcitxServer::available()) {
    GTEST_SKIP() << "fcitx5 is not installed";
  }
  MirrorPage mirror;
  // The program opens the input method before its window, and Xlib waits for the server's answer
  // without a bound. A freshly started fcitx5 now and then never answers a client's connect (about
  // one start in fifteen here, whichever client connects), so the server and the program are
  // started afresh, at most three times, until the program's window shows.
  std::unique_ptr<FcitxServer> fcitx;
  std::unique_ptr<support::Program> program;
  std::string window;
  for (int attempt = 0; attempt < 3 && window.empty(); ++attempt) {
    program.reset();
    fcitx.reset();
    fcitx = std::make_unique<FcitxServer>(m_x->display());
    ASSERT_TRUE(eventually(
        [&] {
          return x("xprop -root XIM_SERVERS").find("@server=fcitx") != std::string::npos &&
                 FcitxServer::answers(m_x->display());
        },
        60s))
        << "fcitx5 did not start; its log:\n"
        << fcitx->log();
    program = start(FTP_SETTINGS, {{"XMODIFIERS", "@im=fcitx"}});
    window = waitForClass("'^zarnok-mirrors$'", 20s);
  }
  ASSERT_FALSE(window.empty()) << "no window: " << program->wait(1).err << "\nfcitx5's log:\n" << fcitx->log();
  ASSERT_TRUE(eventually([&] { return title(window) == "Zarnokへの道"; })) << "the pass did not end";
  x("xdotool windowfocus --sync " + window);
  const int header = headerHeight(picture(window));
  const int row0 = header + (header - 4) / 2;
  click(window, 30, row0);
  click(window, 30, row0);
  x("xdotool key ctrl+space");
  x("xdotool type --delay 50 aiueo");
  screenshot("input-method-composing.png");
  x("xdotool key Return");
  screenshot("input-method-committed.png", window);
  x("xdotool key Return ctrl+c");
  std::string const copied = clipboardOnceItHolds("あいうえお\tTKY");
  EXPECT_NE(copied.find("\r\nあいうえお\tTKY\t127.0.0.21\t"), std::string::npos) << copied << "\nfcitx5's log:\n"
                                                                                 << fcitx->log();
}

// The shape of the pointer where it is now, as the X server shows it (XFixes), and the shape of a
// standard cursor of the server's cursor font, shown the same way over a window of the test's own.
struct PointerImage {
  int width = 0;
  int height = 0;
  std::vector<unsigned long> pixels;
  bool operator==(const PointerImage&) const = default;
};

PointerImage pointerImage(Display* display) {
  PointerImage image;
  XSync(display, False);
  if (XFixesCursorImage* cursor = XFixesGetCursorImage(display)) {
    image.width = cursor->width;
    image.height = cursor->height;
    image.pixels.assign(cursor->pixels, cursor->pixels + static_cast<std::size_t>(cursor->width) * cursor->height);
    XFree(cursor);
  }
  return image;
}

PointerImage fontCursorImage(Display* display, unsigned int shape) {
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 600, 600, 50, 50, 0, 0, 0);
  Cursor cursor = XCreateFontCursor(display, shape);
  XDefineCursor(display, window, cursor);
  XMapWindow(display, window);
  XSync(display, False);
  XWarpPointer(display, None, window, 0, 0, 0, 0, 25, 25);
  PointerImage image = pointerImage(display);
  XDestroyWindow(display, window);
  XFreeCursor(display, cursor);
  XSync(display, False);
  return image;
}

// Over a column's edge in the header the pointer becomes the sideways double arrow, and the plain
// arrow again in the middle of a heading.
TEST_F(ProgramWindow, ThePointerOverAColumnsEdgeIsTheResizeArrow) {
  MirrorPage mirror;
  auto program = start(FTP_SETTINGS);
  std::string window = windowAfterThePass();
  ASSERT_FALSE(window.empty()) << "no window, or the pass did not end";
  std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(m_x->display().c_str()), XCloseDisplay);
  ASSERT_NE(display, nullptr);
  int eventBase = 0;
  int errorBase = 0;
  ASSERT_TRUE(XFixesQueryExtension(display.get(), &eventBase, &errorBase)) << "the server has no XFixes";
  const PointerImage resize = fontCursorImage(display.get(), XC_sb_h_double_arrow);
  const PointerImage arrow = fontCursorImage(display.get(), XC_left_ptr);
  ASSERT_GT(resize.width, 0);
  ASSERT_NE(resize, arrow);

  x("xdotool mousemove --window " + window + " 99 5");
  EXPECT_TRUE(eventually([&] { return pointerImage(display.get()) == resize; })) << "no resize arrow over the edge";
  x("xdotool mousemove --window " + window + " 50 5");
  EXPECT_TRUE(eventually([&] { return pointerImage(display.get()) == arrow; })) << "no arrow over the heading";
  x("xdotool mousemove --window " + window + " 199 5");
  EXPECT_TRUE(eventually([&] { return pointerImage(display.get()) == resize; })) << "no resize arrow over the edge";
}

// Holding the scroll bar's down arrow keeps scrolling: thirty rows, a press held on the arrow, and
// the thumb goes all the way down to the arrow, as one step per press could not take it.
TEST_F(ProgramWindow, AHeldScrollArrowKeepsScrolling) {
  std::vector<support::Mirror> mirrors;
  for (int i = 0; i < 30; ++i) {
    // Nothing listens on these addresses: each connect is refused at once.
    mirrors.push_back({"M" + std::to_string(i), "mirror" + std::to_string(i), "127.0.1." + std::to_string(i + 1)});
  }
  LoopbackServer page("127.0.0.1", 80, LoopbackServer::page(support::mirrorListPage(mirrors)));
  auto program = start(FTP_SETTINGS);
  std::string window = windowAfterThePass();
  ASSERT_FALSE(window.empty()) << "no window, or the pass did not end";
  Picture shot = picture(window);
  const int barX = shot.width - 8;
  // The thumb's rows in the bar, and where the track ends above the down arrow.
  auto thumb = [&](const Picture& now) {
    std::pair<int, int> span{-1, -1};
    for (int py = 0; py < now.height; ++py) {
      if (now.at(barX, py) == 0xC0C0C0u) {
        span.first = span.first < 0 ? py : span.first;
        span.second = py;
      }
    }
    return span;
  };
  const int trackBottom = shot.height - 16 - 1;
  ASSERT_GE(thumb(shot).first, 16) << "no scroll bar";
  ASSERT_LT(thumb(shot).second, trackBottom - 20) << "the thumb is too long for the test";
  x("xdotool mousemove --window " + window + " " + std::to_string(barX) + " " + std::to_string(shot.height - 4) +
    " mousedown 1");
  const bool reachedTheEnd = eventually([&] { return thumb(picture(window)).second == trackBottom; });
  x("xdotool mouseup 1");
  screenshot("list-held-arrow.png", window);
  EXPECT_TRUE(reachedTheEnd) << "holding the arrow did not scroll to the end";
}

} // namespace
} // namespace window_test
