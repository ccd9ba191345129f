// The way out waits on no other client for long: with the desktop's input-method server (fcitx5)
// stopped after the window took its input method, and its clipboard manager (xfsettingsd's)
// running or stopped too, closing the window ends the program at once, the program says nothing to
// the input-method server on its way out (the server forgets it as it forgets any client that
// went away), and the copied text outlives the program: with the manager when it saves it, else
// with the keeper.

#include "tests/support/DesktopProgram.h"
#include "tests/support/Eventually.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tests/support/XTestClient.h"
#include "tests/window/FcitxServer.h"
#include "tests/window/ProgramWindow.h"

#include <gtest/gtest.h>

#include <chrono>

namespace window_test {
namespace {

using support::eventually;
using support::LoopbackServer;

class EndingPromptly : public ProgramWindow {};

TEST_F(EndingPromptly, StoppedInputMethodAndClipboardManagerHoldUpNothingAndTheTextOutlivesTheProgram) {
  if (!FcitxServer::available() || !clipboardManagerInstalled()) {
    GTEST_SKIP() << "fcitx5, xfsettingsd (xfce4-settings) or dbus-run-session is not installed";
  }
  struct Case {
    const char* name;
    bool managerStopped; // else it saves the text
  };
  const Case cases[] = {{"fcitx5 stopped, the manager saves the text", false},
                        {"fcitx5 and the manager stopped: the keeper keeps the text", true}};
  // The old way out waited 1 s for the stopped input method, then 3 s for the stopped manager, and
  // only then started the keeper: it could not end within 4 s. The README promises a second; this
  // leaves a loaded machine the rest.
  constexpr double ENDED_AT_ONCE = 2.5;
  LoopbackServer tokyo("127.0.0.21", 21, LoopbackServer::InTurn{{LoopbackServer::greetingAfter(10)}});
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(support::mirrorListPage({{"TKY", cp932("東京ミラー"), "127.0.0.21"}})));
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    support::XTestClient desktop(m_x->display());
    ASSERT_TRUE(desktop.connected());
    std::unique_ptr<support::DesktopProgram> manager = startClipboardManager();
    ASSERT_NE(manager, nullptr);
    std::unique_ptr<FcitxServer> fcitx = startFcitx();
    ASSERT_NE(fcitx, nullptr);
    auto program = start(FTP_SETTINGS, {{"XMODIFIERS", "@im=fcitx"}});
    std::string window = waitForClass("'^zarnok-mirrors$'");
    ASSERT_FALSE(window.empty()) << "no window";
    ASSERT_TRUE(eventually([&] { return title(window) == "Zarnokへの道"; })) << "the pass did not end";
    // The window has the input method: anthy composes kana, and the list with it is copied.
    typeIntoTheFirstName(window, "xdotool key ctrl+space type --delay 50 aiueo && xdotool key Return");
    std::string copied = clipboardOnceItHolds("あいうえお");
    ASSERT_NE(copied.find("あいうえお\tTKY\t"), std::string::npos) << copied;

    fcitx->pause();
    if (test.managerStopped) {
      manager->pause();
    }
    const std::size_t beforeTheEnd = fcitx->log().size();
    auto closed = std::chrono::steady_clock::now();
    desktop.sendDeleteWindow(std::stoul(window));
    support::Run run = program->wait(30);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count();
    EXPECT_TRUE(run.finished) << "the program did not end";
    EXPECT_EQ(run.exitCode, 0) << run.err;
    if (test.managerStopped) {
      EXPECT_LT(seconds, ENDED_AT_ONCE) << "the program waited for the stopped servers";
    }
    EXPECT_TRUE(clipboardStillHolds(copied)) << "the copied text went with the program";
    // (A manager that saves the text later than the program waits takes it from the keeper then.)
    EXPECT_TRUE(eventually([&] { return keeperOwnsTheClipboard() == test.managerStopped; }))
        << (test.managerStopped ? "no keeper has the text" : "the manager did not keep the text");

    // Resumed, fcitx5 takes what was queued for it: the program's client is gone, and the program
    // asked it nothing on its way out: neither its locales (a selection request) nor the end of a
    // context, of the method or of the connection.
    fcitx->resume();
    EXPECT_TRUE(eventually([&] { return fcitx->log().find("Client disconnect", beforeTheEnd) != std::string::npos; }))
        << "fcitx5 did not see the program's client go";
    std::string after = fcitx->log().substr(beforeTheEnd);
    for (const char* request : {"requestor:", "-- XIM_DESTROY_IC", "-- XIM_CLOSE", "-- XIM_DISCONNECT"}) {
      EXPECT_EQ(after.find(request), std::string::npos) << request << " in\n" << after;
    }
    // The next case starts with a clipboard of another client's (a keeper ends with it).
    x("printf other | xclip -i -selection clipboard >/dev/null 2>&1");
  }
}

} // namespace
} // namespace window_test
