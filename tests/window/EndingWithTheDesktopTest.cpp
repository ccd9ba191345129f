// The program ends when its window is closed, whatever the desktop around it does: with an input
// method running, the copied text goes to a keeper process that is the program started afresh,
// and the program itself ends; an input-method server that does not answer (fcitx5 stopped, or one
// that never does) neither keeps the window from appearing nor the program from ending, and the
// window takes the input method once its server answers after all.

#include "tests/support/Eventually.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tests/support/XTestClient.h"
#include "tests/window/FcitxServer.h"
#include "tests/window/ProgramWindow.h"

#include <gtest/gtest.h>

// After GoogleTest: Xlib's macros (None, Status) would break its headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>

#include <cstdlib>

namespace window_test {
namespace {

using namespace std::chrono_literals;
using support::eventually;
using support::LoopbackServer;

// An input-method server that names itself on the root window and owns its selection, then never
// answers anything, as a hung one does.
class SilentInputMethodServer {
public:
  SilentInputMethodServer(const std::string& display, const std::string& name)
      : m_display(XOpenDisplay(display.c_str())) {
    if (m_display == nullptr) {
      return;
    }
    Window root = DefaultRootWindow(m_display);
    Window window = XCreateSimpleWindow(m_display, root, 0, 0, 1, 1, 0, 0, 0);
    Atom server = XInternAtom(m_display, ("@server=" + name).c_str(), False);
    XSetSelectionOwner(m_display, server, window, CurrentTime);
    XChangeProperty(m_display, root, XInternAtom(m_display, "XIM_SERVERS", False), XA_ATOM, 32, PropModeAppend,
                    reinterpret_cast<unsigned char*>(&server), 1);
    XSync(m_display, False);
  }
  ~SilentInputMethodServer() {
    if (m_display != nullptr) {
      XCloseDisplay(m_display);
    }
  }
  SilentInputMethodServer(const SilentInputMethodServer&) = delete;
  SilentInputMethodServer& operator=(const SilentInputMethodServer&) = delete;
  bool started() const { return m_display != nullptr; }

private:
  ::Display* m_display;
};

class EndingWithTheDesktop : public ProgramWindow {};

TEST_F(EndingWithTheDesktop, CopyThenCloseEndsTheProgramAndTheTextOutlivesIt) {
  struct Case {
    const char* name;
    bool inputMethod;    // fcitx5 runs and the program uses it
    bool standardClosed; // started with standard input closed: its X connection is descriptor 0
  };
  const Case cases[] = {{"with fcitx5 as the input method", true, false},
                        {"started with standard input closed", false, true}};
  if (!FcitxServer::available()) {
    GTEST_SKIP() << "fcitx5 is not installed";
  }
  MirrorPage mirror;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::unique_ptr<FcitxServer> fcitx = test.inputMethod ? startFcitx() : nullptr;
    ASSERT_TRUE(fcitx != nullptr || !test.inputMethod);
    support::Launch launch;
    launch.settings = FTP_SETTINGS;
    launch.environment = {{"DISPLAY", m_x->display()}};
    if (test.inputMethod) {
      launch.environment["XMODIFIERS"] = "@im=fcitx";
    }
    if (test.standardClosed) {
      launch.wrapper = {"/bin/sh", "-c", "exec \"$0\" \"$@\" 0<&-"};
    }
    support::Program program(launch);
    std::string window = waitForClass("'^zarnok-mirrors$'");
    ASSERT_FALSE(window.empty()) << "no window";
    ASSERT_TRUE(eventually([&] { return title(window) == "Zarnokへの道"; })) << "the pass did not end";
    systemMenu(window, "Return");
    std::string copied = clipboardOnceItHolds("東京ミラー");
    ASSERT_NE(copied.find("東京ミラー"), std::string::npos) << copied;
    support::XTestClient desktop(m_x->display());
    desktop.sendDeleteWindow(std::stoul(window));
    support::Run run = program.wait(30);
    EXPECT_TRUE(run.finished) << "the program did not end after its window closed";
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(clipboardStillHolds(copied)) << "the copied text went with the program";
    std::string keeper = clipboardOwnerProcess();
    ASSERT_FALSE(keeper.empty());
    char folder[256] = {};
    EXPECT_GT(readlink(("/proc/" + keeper + "/cwd").c_str(), folder, sizeof folder - 1), 0);
    EXPECT_STREQ(folder, "/") << "the keeper holds the program's working folder";
    // Another client takes the selection, and the keeper ends.
    x("printf other | xclip -i -selection clipboard >/dev/null 2>&1");
    EXPECT_TRUE(eventually([&] { return access(("/proc/" + keeper + "/cwd").c_str(), F_OK) != 0; }))
        << "the keeper still runs after another client took the selection";
  }
}

TEST_F(EndingWithTheDesktop, AnInputMethodThatDoesNotAnswerHoldsUpNeitherTheWindowNorTheEnd) {
  if (!FcitxServer::available()) {
    GTEST_SKIP() << "fcitx5 is not installed";
  }
  struct Case {
    const char* name;
    bool fcitx; // fcitx5 stopped, resumed later; else a server that never answers
  };
  const Case cases[] = {{"fcitx5 stopped", true}, {"a server that never answers", false}};
  MirrorPage mirror;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::unique_ptr<FcitxServer> fcitx;
    std::unique_ptr<SilentInputMethodServer> silent;
    if (test.fcitx) {
      fcitx = startFcitx();
      ASSERT_NE(fcitx, nullptr);
      fcitx->pause();
    } else {
      silent = std::make_unique<SilentInputMethodServer>(m_x->display(), "silent");
      ASSERT_TRUE(silent->started());
    }
    auto program = start(FTP_SETTINGS, {{"XMODIFIERS", test.fcitx ? "@im=fcitx" : "@im=silent"}});
    std::string window = waitForClass("'^zarnok-mirrors$'");
    ASSERT_FALSE(window.empty()) << "no window while the input method does not answer";
    ASSERT_TRUE(eventually([&] { return title(window) == "Zarnokへの道"; })) << "the pass did not end";
    // Plain keys type meanwhile.
    typeIntoTheFirstName(window, "xdotool type --delay 50 plain");
    std::string copied = clipboardOnceItHolds("plain\tTKY");
    EXPECT_NE(copied.find("\r\nplain\tTKY\t"), std::string::npos) << copied;
    if (test.fcitx) {
      // Once the server answers, the window takes the input method: anthy composes kana.
      fcitx->resume();
      ASSERT_TRUE(FcitxServer::answers(m_x->display()));
      // Return commits the composed text; the helper's own Return then ends the edit.
      typeIntoTheFirstName(window, "xdotool key ctrl+space type --delay 50 aiueo && xdotool key Return");
      copied = clipboardOnceItHolds("あいうえお");
      EXPECT_NE(copied.find("あいうえお\tTKY\t"), std::string::npos) << copied;
      // And a server that stops again does not hold up the end.
      fcitx->pause();
    }
    support::XTestClient desktop(m_x->display());
    desktop.sendDeleteWindow(std::stoul(window));
    support::Run run = program->wait(30);
    EXPECT_TRUE(run.finished) << "the program did not end while the input method did not answer";
    EXPECT_EQ(run.exitCode, 0) << run.err;
    x("printf other | xclip -i -selection clipboard >/dev/null 2>&1");
  }
}

} // namespace
} // namespace window_test
