/*
 * Drives the program as a user at a desktop would, on an X server that SetUp starts for the test.
 * The helpers run shell tools such as xdotool, xwd, xprop and xclip through x(), read what these
 * print, and poll with eventually until the wanted state shows or time runs out. A test serves its
 * pages first, starts the program, waits for its window and only then sends keys, because keys go
 * to whatever has the focus. Windows travel as the decimal ids that xdotool prints. With weston a
 * second display is nested in the first: keys and pointer moves enter the outer one, while windows
 * are looked up on the inner one.
 */
#include "tests/window/ProgramWindow.h"

#include "platform/kernel/CodePage.h"
#include "tests/support/Eventually.h"
#include "tests/support/MirrorListPage.h"
#include "tests/support/XTestClient.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace window_test {

using namespace std::chrono_literals;
using support::eventually;

namespace {

// The background of a highlighted menu item.
constexpr long HIGHLIGHT = 0x0A246A;

} // namespace

std::string cp932(const std::string& utf8) { return platform::CodePage::fromUtf8(utf8); }

// Without a newline, find gives npos and substr keeps the whole text; empty text stays empty.
// "12\n34\n" gives "12".
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// A skip or a failed assertion returns from this function only, so a derived SetUp has to check
// IsSkipped() and HasFatalFailure() before it uses m_x, which a skip leaves unset.
void ProgramWindow::SetUp() {
  // MirrorPage listens on the fixed loopback ports 21 and 80, which outside a namespace of the
  // test's own may be taken or refused.
  if (std::getenv("ZARNOK_NO_NETNS") != nullptr) {
    GTEST_SKIP() << "needs a private network namespace for its fixtures";
  }
  if (!support::Xvfb::available()) {
    GTEST_SKIP() << "Xvfb is not installed (/usr/bin/Xvfb)";
  }
  m_x = std::make_unique<support::Xvfb>();
  ASSERT_FALSE(m_x->display().empty()) << "Xvfb did not start: " << m_x->log();
}

std::unique_ptr<support::Program> ProgramWindow::start(const std::string& settings,
                                                       std::map<std::string, std::string> environment) {
  // try_emplace keeps a DISPLAY the caller gave, which is how a test puts the program on weston's
  // Xwayland instead.
  environment.try_emplace("DISPLAY", m_x->display());
  return std::make_unique<support::Program>(std::vector<std::string>{}, settings, environment);
}

// The class goes into the shell command as it is, and xdotool reads it as a pattern. A caller that
// wants the main window alone passes "'^zarnok-mirrors$'", with shell quotes and anchors;
// unanchored, it would match the menu and the dialog too.
std::string ProgramWindow::visibleOfClass(const std::string& windowClass) {
  return firstLine(x("xdotool search --onlyvisible --classname " + windowClass + " 2>/dev/null"));
}

std::string ProgramWindow::waitForClass(const std::string& windowClass, std::chrono::milliseconds bound) {
  std::string found;
  // The result of the wait is dropped because found already tells it: it is empty if the last look
  // saw no window.
  eventually([&] { return !(found = visibleOfClass(windowClass)).empty(); }, bound);
  return found;
}

namespace {

// The names are converted before they go into the page, while the tests look for them in UTF-8 in
// the copied text.
std::vector<support::Mirror> pageMirrors(bool withOsaka) {
  std::vector<support::Mirror> mirrors{{"TKY", cp932("東京ミラー"), "127.0.0.21"}};
  if (withOsaka) {
    mirrors.push_back({"OSA", cp932("大阪ミラー"), "127.0.0.22"});
  }
  return mirrors;
}

} // namespace

// The page lists Osaka exactly when its server exists, so no listed mirror is without a listener;
// osaka stays null otherwise.
MirrorPage::MirrorPage(bool withOsaka)
    : tokyo("127.0.0.21", 21, support::LoopbackServer::InTurn{{support::LoopbackServer::greetingAfter(10)}}),
      osaka(withOsaka
                ? std::make_unique<support::LoopbackServer>(
                      "127.0.0.22", 21, support::LoopbackServer::InTurn{{support::LoopbackServer::greetingAfter(30)}})
                : nullptr),
      page("127.0.0.1", 80, support::LoopbackServer::page(support::mirrorListPage(pageMirrors(withOsaka)))) {}

// The pass counts as ended once the title is the final one. An empty result stands for both
// failures: no window, or a title that never came.
std::string ProgramWindow::windowAfterThePass() {
  std::string window = waitForClass("'^zarnok-mirrors$'");
  if (window.empty() || !eventually([&] { return title(window) == "Zarnokへの道"; })) {
    return "";
  }
  return window;
}

// A menu window can be visible before it is painted. Waiting for the highlight colour at (4, 6),
// inside the first item, means that keys sent afterwards meet a menu already standing on that
// item.
std::string ProgramWindow::waitForMenu() {
  std::string menu = waitForClass("zarnok-mirrors-menu");
  if (menu.empty() || !eventually([&] { return m_x->pixel(menu, 4, 6) == HIGHLIGHT; })) {
    return "";
  }
  return menu;
}

std::string ProgramWindow::waitForMenuOn(const std::string& xwayland) {
  std::string menu;
  // Each try looks the menu up again, so the id returned is the one whose picture showed the
  // highlight. A failed dump reads as 0xFFFFFFFF, which is not the highlight, and leads to another
  // try.
  bool highlighted = eventually([&] {
    menu = firstLine(
        x("DISPLAY=" + xwayland + " xdotool search --onlyvisible --classname zarnok-mirrors-menu 2>/dev/null"));
    return !menu.empty() && picture(menu, xwayland).at(4, 6) == static_cast<unsigned>(HIGHLIGHT);
  });
  return highlighted ? menu : "";
}

bool ProgramWindow::goneClass(const std::string& windowClass) {
  return eventually([&] { return visibleOfClass(windowClass).empty(); });
}

// Returns the last text read even when part never came, so callers check it themselves and can
// print what was there instead. The timeout on xclip keeps an owner that does not answer from
// blocking the poll.
std::string ProgramWindow::clipboardOnceItHolds(const std::string& part) {
  std::string copied;
  eventually([&] {
    copied = x("timeout 5 xclip -o -selection clipboard 2>/dev/null");
    return copied.find(part) != std::string::npos;
  });
  return copied;
}

std::string ProgramWindow::clipboardOwnerProcess() {
  support::XTestClient client(m_x->display());
  std::string properties = x("xprop -id " + std::to_string(client.selectionOwner("CLIPBOARD")) + " _NET_WM_PID");
  std::size_t equals = properties.find('=');
  // From "_NET_WM_PID(CARDINAL) = 1234" atol skips the blank after the equals sign and gives
  // "1234". A window without the property prints no equals sign, which gives "".
  return equals == std::string::npos ? "" : std::to_string(std::atol(properties.c_str() + equals + 1));
}

bool ProgramWindow::keeperOwnsTheClipboard() {
  std::string owner = clipboardOwnerProcess();
  std::ifstream file("/proc/" + owner + "/cmdline");
  std::ostringstream command;
  command << file.rdbuf();
  // The empty owner must be ruled out: its path would be /proc//cmdline, the kernel's own command
  // line. The arguments in a cmdline file are separated by NUL bytes, which std::string::find
  // passes over.
  return !owner.empty() && command.str().find("--x11-clipboard-keeper") != std::string::npos;
}

bool ProgramWindow::clipboardStillHolds(const std::string& copied) {
  return eventually([&] { return x("timeout 5 xclip -o -selection clipboard 2>/dev/null") == copied; });
}

std::unique_ptr<FcitxServer> ProgramWindow::startFcitx() {
  // A server that fails its 20 seconds is destroyed at the end of its round, which stops it and
  // removes its home before the next one starts.
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto fcitx = std::make_unique<FcitxServer>(m_x->display());
    if (eventually(
            [&] {
              // The property is looked at first because it is the cheap test; answers() forks a
              // child and may take ten seconds.
              return x("xprop -root XIM_SERVERS").find("@server=fcitx") != std::string::npos &&
                     FcitxServer::answers(m_x->display());
            },
            20s)) {
      return fcitx;
    }
  }
  ADD_FAILURE() << "fcitx5 did not start";
  return nullptr;
}

bool ProgramWindow::clipboardManagerInstalled() {
  return support::DesktopProgram::installed("/usr/bin/xfsettingsd") &&
         support::DesktopProgram::installed("/usr/bin/dbus-run-session");
}

std::unique_ptr<support::DesktopProgram> ProgramWindow::startClipboardManager() {
  auto manager = std::make_unique<support::DesktopProgram>(
      m_x->display(),
      std::vector<std::string>{"/usr/bin/dbus-run-session", "--", "/usr/bin/xfsettingsd", "--no-daemon"});
  support::XTestClient client(m_x->display());
  // An owner of 0 means that no client holds the selection yet.
  if (!eventually([&] { return client.selectionOwner("CLIPBOARD_MANAGER") != 0; })) {
    ADD_FAILURE() << "xfsettingsd did not take CLIPBOARD_MANAGER: " << manager->log();
    return nullptr;
  }
  return manager;
}

void ProgramWindow::typeIntoTheFirstName(const std::string& window, const std::string& keys) {
  x("xdotool windowfocus --sync " + window);
  // A picture of the window that shows no header (a dump that failed) would send the clicks off
  // the row: look again until it shows one.
  int header = -1;
  eventually([&] { return (header = headerHeight(picture(window))) > 0; });
  // A list row is taken to be 4 pixels lower in height than the header, and half of that reaches
  // its middle: a header of 28 gives 28 + 24 / 2 = 40.
  const int row0 = header + (header - 4) / 2;
  click(window, 30, row0);
  click(window, 30, row0);
  x(keys);
  // Return ends the edit before Ctrl+C, so that the copy takes the list with the new name.
  x("xdotool key Return ctrl+c");
}

std::string ProgramWindow::pixelsOf(const std::string& window) {
  std::string dump = x("xwd -silent -id " + window);
  // The fixed part of an XWD header is 100 bytes; a shorter dump is a failed one, and the reads
  // below would run past its end.
  if (dump.size() < 100) {
    return "";
  }
  // Header fields are big-endian. The cast to unsigned char comes first, so a byte of 0x80 or more
  // is not sign-extended into the higher ones.
  auto card32 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(dump[at])) << 24 |
           static_cast<std::size_t>(static_cast<unsigned char>(dump[at + 1])) << 16 |
           static_cast<std::size_t>(static_cast<unsigned char>(dump[at + 2])) << 8 |
           static_cast<std::size_t>(static_cast<unsigned char>(dump[at + 3]));
  };
  // Skips the header, whose stated size includes the window's name, and the colour table of 12
  // bytes an entry: 116 + 256 * 12 = 3188. What remains is pixels alone, so a changed title makes
  // no difference. The min keeps substr from throwing on a cut-off dump.
  return dump.substr(std::min(dump.size(), card32(0) + card32(76) * 12));
}

void ProgramWindow::screenshot(const std::string& name, const std::string& window) {
  std::string source = window.empty() ? "-root" : "-id " + window;
  x("xwd -silent " + source + " | /usr/bin/convert xwd:- " + std::string(TAMSA_BINARY_DIR) + "/tests/window/" + name);
}

unsigned ProgramWindow::Picture::at(int px, int py) const {
  std::size_t const i = (static_cast<std::size_t>(py) * width + px) * 3;
  // The index may have wrapped for negative coordinates, so they are checked before it is used.
  // The result for a point outside has its top byte set, which no real pixel has, so it equals no
  // colour looked for.
  if (px < 0 || py < 0 || px >= width || py >= height || i + 2 >= rgb.size()) {
    return 0xFFFFFFFFu;
  }
  return static_cast<unsigned>(static_cast<unsigned char>(rgb[i])) << 16 |
         static_cast<unsigned>(static_cast<unsigned char>(rgb[i + 1])) << 8 |
         static_cast<unsigned>(static_cast<unsigned char>(rgb[i + 2]));
}

ProgramWindow::Picture ProgramWindow::picture(const std::string& window, const std::string& display) {
  Picture shot;
  std::string dump = (display.empty() ? "" : "DISPLAY=" + display + " ") + "xwd -silent -id " + window;
  std::istringstream size(x(dump + " | /usr/bin/convert xwd:- -format '%w %h' info:"));
  size >> shot.width >> shot.height;
  // Three bytes a pixel, row after row without padding, is the layout that at() counts on.
  shot.rgb = x(dump + " | /usr/bin/convert xwd:- -depth 8 rgb:-");
  return shot;
}

// Goes down column 50 to the first line of colour 0xA0A0A0 and counts it in: a line at y 27 gives
// 28. The result is -1 when there is none, as in an empty picture.
int ProgramWindow::headerHeight(const Picture& shot) {
  for (int py = 1; py < shot.height; ++py) {
    if (shot.at(50, py) == 0xA0A0A0u) {
      return py + 1;
    }
  }
  return -1;
}

// The entries are pixel lines, not list rows: a selection from y 28 to 51 gives 24 of them.
std::vector<int> ProgramWindow::selectedLines(const Picture& shot) {
  std::vector<int> lines;
  for (int py = 0; py < shot.height; ++py) {
    if (shot.at(2, py) == 0x0078D7u) {
      lines.push_back(py);
    }
  }
  return lines;
}

std::unique_ptr<support::DesktopProgram> ProgramWindow::startOpenbox() {
  auto openbox = std::make_unique<support::DesktopProgram>(
      m_x->display(), std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"});
  // A manager that has only just started may still drop the windows mapped meanwhile: it is
  // ready once it frames a window of the test's.
  support::XTestClient probe(m_x->display());
  bool managing = eventually([&] { return probe.windowManagerFrames(500); });
  EXPECT_TRUE(openbox->started() && managing) << "openbox did not start";
  return managing ? std::move(openbox) : nullptr;
}

// The result goes through a parameter because GTEST_SKIP and ASSERT need a function that returns
// void. They end only this function, so the caller must check weston.process before going on.
void ProgramWindow::startWeston(Weston& weston) {
  if (!support::DesktopProgram::installed("/usr/bin/weston") ||
      !support::DesktopProgram::installed("/usr/bin/Xwayland")) {
    GTEST_SKIP() << "weston or Xwayland is not installed";
  }
  auto process = std::make_unique<support::DesktopProgram>(
      m_x->display(), std::vector<std::string>{"/usr/bin/weston", "--backend=x11-backend.so", "--xwayland",
                                               "--use-pixman", "--width=1024", "--height=768", "--no-config"});
  std::string xwayland;
  bool listening = process->started() && eventually([&] {
                     std::string log = process->log();
                     std::size_t at = log.find("xserver listening on display ");
                     // The 29 is the length of the text searched for; what follows it, up to the
                     // line's end, is the display, such as ":1".
                     xwayland = at == std::string::npos ? "" : firstLine(log.substr(at + 29));
                     return !xwayland.empty();
                   });
  ASSERT_TRUE(listening) << "weston started no Xwayland; its log:\n" << process->log();
  // Filled in only on success. It borrows m_x as a plain pointer, so it must not outlive the
  // fixture.
  weston = {std::move(process), xwayland, m_x.get()};
}

std::string ProgramWindow::waitForMainWindowOn(const std::string& xwayland) {
  std::string found;
  eventually([&] {
    found = firstLine(
        x("DISPLAY=" + xwayland + " xdotool search --onlyvisible --classname '^zarnok-mirrors$' 2>/dev/null"));
    return !found.empty();
  });
  return found;
}

bool ProgramWindow::pointWestonAt(const std::string& xwayland, int px, int py, std::chrono::milliseconds bound) {
  // The closing newline matters: without it, a wanted Y=10 would also be found in Y=100.
  std::string const there = "X=" + std::to_string(px) + "\nY=" + std::to_string(py) + "\n";
  return eventually(
      [&] {
        // The sweep between the corners of the 1024x768 output makes the pointer really move on
        // each try, even when it already stands at the target.
        x("xdotool mousemove 1023 767 mousemove 0 0 mousemove 1023 767 mousemove 0 0 mousemove " + std::to_string(px) +
          " " + std::to_string(py));
        return eventually(
            [&] {
              return x("DISPLAY=" + xwayland + " xdotool getmouselocation --shell").find(there) != std::string::npos;
            },
            1s);
      },
      bound);
}

ProgramWindow::Geometry ProgramWindow::geometryOf(const std::string& window, const std::string& display) {
  std::string info = x((display.empty() ? "" : "DISPLAY=" + display + " ") + "xwininfo -id " + window);
  // Gives -1 for a line that is not there, so a window that is gone reads as -1 in all four
  // fields.
  auto field = [&](const std::string& name) {
    std::size_t at = info.find(name);
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + name.size());
  };
  return {field("Absolute upper-left X:"), field("Absolute upper-left Y:"), field("Width:"), field("Height:")};
}

std::string ProgramWindow::describe(const Geometry& g) {
  return std::to_string(g.width) + "x" + std::to_string(g.height) + "+" + std::to_string(g.x) + "+" +
         std::to_string(g.y);
}

bool ProgramWindow::maximizedByTheManager(const std::string& window) {
  std::string state = x("xprop -id " + window + " _NET_WM_STATE");
  return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
         state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
}

std::string ProgramWindow::wmState(const std::string& window) {
  std::string state = x("xprop -id " + window + " WM_STATE");
  std::size_t at = state.find("window state: ");
  // Gives "Normal" or "Iconic", or "" for a window without the property. The 14 is the length of
  // the text searched for.
  return at == std::string::npos ? "" : firstLine(state.substr(at + 14));
}

void ProgramWindow::expectSmallAfterMaximizing(long before, long after) {
  EXPECT_LT(after - before, 16 * 1024) << "maximizing took " << (after - before) << " kB";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // A sanitizer's own bookkeeping counts as resident memory, so this total is checked only without
  // one; the growth above is checked in all builds.
  EXPECT_LT(after, 40 * 1024);
#endif
}

long ProgramWindow::residentKilobytes(const std::string& pid) {
  std::ifstream status("/proc/" + pid + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) {
      // In "VmRSS:   12345 kB" the number starts after the 6 characters of the key; atol skips the
      // blanks and stops before the unit.
      return std::atol(line.c_str() + 6);
    }
  }
  return -1;
}

bool ProgramWindow::hasTheKeyboard(const std::string& window) {
  return eventually([&] { return firstLine(x("xdotool getwindowfocus 2>/dev/null")) == window; });
}

// The order matters: xdotool sends keys to the focused window, so focus is confirmed before
// Shift+F10, and the menu's highlight before its keys. A failed assertion ends this helper, not
// the test that called it.
void ProgramWindow::systemMenu(const std::string& window, const std::string& keys) {
  x("xdotool windowfocus --sync " + window);
  ASSERT_TRUE(hasTheKeyboard(window)) << "the window never had the keyboard";
  x("xdotool key shift+F10");
  ASSERT_FALSE(waitForMenu().empty()) << "Shift+F10 opened no menu on its first item";
  x("xdotool key " + keys);
}

void ProgramWindow::expectArrowKeysReachTheList(const std::string& window) {
  // With nothing selected beforehand, a selection seen later comes from the Down key.
  ASSERT_TRUE(selectedLines(picture(window)).empty());
  ASSERT_TRUE(hasTheKeyboard(window)) << "the window never had the keyboard";
  x("xdotool key Down");
  EXPECT_TRUE(eventually([&] { return !selectedLines(picture(window)).empty(); }))
      << "Down selected no row: the keyboard does not reach the list";
}

// The coordinates count from the window's own corner, as they do in a Picture of it.
void ProgramWindow::click(const std::string& window, int px, int py) {
  x("xdotool mousemove --window " + window + " " + std::to_string(px) + " " + std::to_string(py) + " click 1");
}

} // namespace window_test
