#pragma once
// What every window test shares: an X server of the test's own, the program started on it, and the
// looks a user has at the program's windows (found by class, their pixels, where they are, the
// clipboard), each waiting with `eventually` for what the program or the server shows. Tests of the
// program's window (test_window) derive from it in any file of tests/window.

#include "tests/support/DesktopProgram.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/Program.h"
#include "tests/support/Xvfb.h"
#include "tests/window/FcitxServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace window_test {

// Settings that measure by FTP greeting, once, with the page on the test's loopback server.
inline constexpr const char* FTP_SETTINGS =
    "page\thttp://127.0.0.1/downloadsite.html\nmode\tftp\nloop\t1\ntimeout\t5000\n";

// The mirror-list page is in the system's code page, as the service publishes it.
std::string cp932(const std::string& utf8);
std::string firstLine(const std::string& text);

// The page most window tests measure, served on 127.0.0.1 for as long as the test holds it:
// 東京ミラー (TKY), an FTP mirror on 127.0.0.21 that greets after 10 ms, and, when asked, 大阪ミラー
// (OSA) on 127.0.0.22 after 30 ms.
struct MirrorPage {
  explicit MirrorPage(bool withOsaka = false);
  support::LoopbackServer tokyo;
  std::unique_ptr<support::LoopbackServer> osaka;
  support::LoopbackServer page;
};

class ProgramWindow : public ::testing::Test {
protected:
  void SetUp() override;

  // The program on this test's display, in a working directory that holds the settings given,
  // with more environment if asked.
  std::unique_ptr<support::Program> start(const std::string& settings,
                                          std::map<std::string, std::string> environment = {});

  std::string x(const std::string& command) { return m_x->run(command); }
  std::string title(const std::string& window) { return m_x->windowName(window); }
  std::string visibleOfClass(const std::string& windowClass);
  // The first visible window of a class, waiting for it to appear; "" when none does.
  std::string waitForClass(const std::string& windowClass, std::chrono::milliseconds bound = std::chrono::seconds(15));
  // The program's main window once its pass has ended (the title says so); "" when no window
  // showed or the pass did not end.
  std::string windowAfterThePass();
  // The menu that opens, once it shows its first item highlighted. The program paints only after
  // it has taken the keyboard and the pointer for the menu, so keys sent from then on reach it.
  std::string waitForMenu();
  // The same on an Xwayland's display.
  std::string waitForMenuOn(const std::string& xwayland);
  bool goneClass(const std::string& windowClass);
  // The clipboard's text once it holds what is looked for (or whatever it last held).
  std::string clipboardOnceItHolds(const std::string& part);
  // The process whose window owns CLIPBOARD, by its _NET_WM_PID; "" when none is named.
  std::string clipboardOwnerProcess();
  // True when the process that owns CLIPBOARD is the program's keeper.
  bool keeperOwnsTheClipboard();
  // True once the clipboard holds the copied text after the program has ended: a keeper may take
  // the selection just after the program's end.
  bool clipboardStillHolds(const std::string& copied);
  // fcitx5 on the test's display, once it answers an input-method client. A freshly started one
  // now and then never answers: it is started afresh then, at most three times. Null (after a
  // failed assertion) when none answered.
  std::unique_ptr<FcitxServer> startFcitx();
  // xfsettingsd, whose clipboard manager speaks SAVE_TARGETS (xfce4-clipman owns CLIPBOARD_MANAGER
  // but never answers it; parcellite and clipit do not own it), once it owns CLIPBOARD_MANAGER;
  // null (after a failed assertion) when it did not take it.
  static bool clipboardManagerInstalled();
  std::unique_ptr<support::DesktopProgram> startClipboardManager();
  // Edits the first row's name with the keys xdotool is given (a command line); a double click
  // opens the editor, Return ends it, Ctrl+C copies the list.
  void typeIntoTheFirstName(const std::string& window, const std::string& keys);
  // The pixels of one window, as xwd gives them after its header and colour table.
  std::string pixelsOf(const std::string& window);
  // A PNG in the build folder, of one window or of the whole screen.
  void screenshot(const std::string& name, const std::string& window = "");

  // The window's pixels as 0xRRGGBB, row after row.
  struct Picture {
    int width = 0;
    int height = 0;
    std::string rgb;
    unsigned at(int px, int py) const;
  };
  // On the test's display, or on another one named (an Xwayland's).
  Picture picture(const std::string& window, const std::string& display = "");
  // The list's rows begin below the header, whose bottom line is the first grey line down the left.
  static int headerHeight(const Picture& shot);
  // The rows (y) where the selection's colour fills the left edge of the list.
  static std::vector<int> selectedLines(const Picture& shot);

  // openbox on the test's display, with a home of its own; null (after a failed assertion) when it
  // did not start or never said it manages the screen.
  std::unique_ptr<support::DesktopProgram> startOpenbox();
  // weston with Xwayland for one test: its process, Xwayland's display, and commands run there.
  struct Weston {
    std::unique_ptr<support::DesktopProgram> process;
    std::string display;
    support::Xvfb* x = nullptr;

    std::string run(const std::string& command) const { return x->run("DISPLAY=" + display + " " + command); }
    std::string log() const { return process->log(); }
  };
  // Starts weston with Xwayland, its x11 backend nested in the test's Xvfb (which gives it a
  // keyboard and a pointer). Skips the test when weston or Xwayland is not installed, and fails it
  // when no Xwayland comes up; either way `weston.process` stays null and the caller returns.
  void startWeston(Weston& weston);
  // The first visible window of the program's main class on an Xwayland's display, waiting for it
  // to appear; "" when none does.
  std::string waitForMainWindowOn(const std::string& xwayland);
  // Puts weston's pointer at a point of the screen. Weston moves its pointer by the outer pointer's
  // motions, from wherever it was, so it is pushed into the top-left corner first and then follows
  // one to one. True once Xwayland has it there, which it learns only over one of its windows: a
  // press sent after that comes where the test put the pointer.
  bool pointWestonAt(const std::string& xwayland, int px, int py, std::chrono::milliseconds bound);

  // Where the window's client area is on the screen, as the server has it.
  struct Geometry {
    int x = -1, y = -1, width = -1, height = -1;
    bool operator==(const Geometry&) const = default;
  };
  // On the test's display, or on another one named (an Xwayland's).
  Geometry geometryOf(const std::string& window, const std::string& display = "");
  static std::string describe(const Geometry& g);
  bool maximizedByTheManager(const std::string& window);
  std::string wmState(const std::string& window);
  // Maximizing may cost what the screen's pixels take (the window's buffer and the display's copy),
  // never more; the plain program stays under 40 MB. Sanitizer builds add their own shadow memory.
  static void expectSmallAfterMaximizing(long before, long after);
  // The resident memory of a process, in kilobytes.
  static long residentKilobytes(const std::string& pid);

  // True once the X server gives the window the keyboard focus: with a window manager, or when the
  // program moves the focus itself, that happens on their own time, after the request.
  bool hasTheKeyboard(const std::string& window);
  // Opens the system menu with Shift+F10 and types the keys into it once it has the keyboard.
  void systemMenu(const std::string& window, const std::string& keys);
  // The first row is selected by the arrow key alone, with no click first.
  void expectArrowKeysReachTheList(const std::string& window);
  void click(const std::string& window, int px, int py);

  std::unique_ptr<support::Xvfb> m_x;
};

} // namespace window_test
