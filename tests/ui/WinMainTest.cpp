/*
 * Runs WinMain in child processes and checks how it starts, ends and cleans up. A test stores a
 * factory in makeMainWindow, and createMainWindow passes the entry's call on to it. The TestFrame
 * it makes counts its callbacks in hooks and hands init to the test's own function. When WinMain
 * has returned, runEntry prints its code, the class registration and the counters on one line,
 * which EXPECT_EXIT matches in the parent. The counters change in the child alone, so each run
 * starts from zero.
 */
#include "ui/WinMain.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "HeadlessDisplay.h"
#include "lang/ApiException.h"
#include "lang/Exception.h"
#include "platform/api/Kernel.h"
#include "lang/String.h"
#include "lang/TerminateException.h"
#include "ui/Frame.h"
#include "ui/StringArray.h"
#include "ui/Toolkit.h"
#include "ui/Window.h"

namespace {

// What the entry's factory does in the running test.
std::function<tamsa::Frame*()> makeMainWindow;

// What happened to the test's main window, read after the entry returned.
struct Hooks {
  // Kept outside the frame because the destructor counts too, and the counts are read when the
  // frame is gone.
  int init = 0;
  int start = 0;
  int destroy = 0;
  int deleted = 0;
} hooks;

class TestFrame : public tamsa::Frame {
public:
  explicit TestFrame(std::function<void(TestFrame*)> onInit) : Frame("entry"), m_onInit(std::move(onInit)) {}
  ~TestFrame() override { ++hooks.deleted; }
  void init() override {
    ++hooks.init;
    m_onInit(this);
  }
  void start() override { ++hooks.start; }
  void destroy() override { ++hooks.destroy; }

private:
  std::function<void(TestFrame*)> m_onInit;
};

// Whether any of the toolkit's classes the tests register is still registered.
bool classIsRegistered() {
  WNDCLASSA record{};
  HMODULE module = GetModuleHandleA(nullptr);
  // A single class left behind is enough for true, so "registered 0" means that both are gone.
  return GetClassInfoA(module, "tamsa-Window", &record) != FALSE ||
         GetClassInfoA(module, "tamsa-Other", &record) != FALSE;
}

// Runs the entry in a new process (the shut-down sequence ends the toolkit's process-wide state)
// and reports on standard error what the checks below match.
[[noreturn]] void runEntry(const char* commandLine) {
  PlatformChooseDisplay(TRUE);
  // WinMain takes a writable char*, hence the copy; a command line over 255 bytes would be cut.
  char line[256];
  std::snprintf(line, sizeof line, "%s", commandLine);
  const int code = WinMain(GetModuleHandleA(nullptr), nullptr, line, SW_SHOWNORMAL);
  std::fprintf(stderr, "code %d registered %d init %d start %d destroy %d deleted %d\n", code, classIsRegistered(),
               hooks.init, hooks.start, hooks.destroy, hooks.deleted);
  // Ends the child without static destructors or atexit handlers. Status 0 says only that WinMain
  // returned; its own code is in the printed line, where -1 stays readable instead of being cut to
  // an exit status.
  std::_Exit(0);
}

class WinMainTest : public HeadlessDisplayTest {
protected:
  void SetUp() override {
    HeadlessDisplayTest::SetUp();
    // In this style the child starts the test binary afresh instead of going on from a fork, so it
    // carries over no toolkit state from earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

struct Escape {
  // The expected text ends in a space, so that "code 5 " cannot match a longer number such as 57.
  const char* name;
  std::function<void()> raise;
  const char* expected;
};

} // namespace

// Stands outside the unnamed namespace because the entry has to link to it.
tamsa::Frame* createMainWindow() { return makeMainWindow(); }

TEST_F(WinMainTest, ClosingTheMainWindowEndsTheLoopWithExitCode) {
  EXPECT_EXIT(
      {
        makeMainWindow = [] {
          return new TestFrame([](TestFrame* frame) {
            tamsa::exitCode = 1;
            // Posting only queues the close. It is handled once the loop runs, after init has
            // returned and start was called, which is why start counts 1.
            PostMessageA(frame->getHandle(), WM_CLOSE, 0, 0);
          });
        };
        runEntry("");
      },
      ::testing::ExitedWithCode(0), "code 1 registered 0 init 1 start 1 destroy 1 deleted 1");
}

TEST_F(WinMainTest, EscapingFailuresBecomeExitCodes) {
  const Escape escapes[] = {
      {"TerminateException", [] { throw new tamsa::TerminateException("stop"); }, "code -1 "},
      {"Exception with a system error code",
       [] {
         // The ApiException made next takes its code from the last error, so no other system call
         // may come between the two.
         SetLastError(5);
         throw new tamsa::ApiException();
       },
       "code 5 "},
      {"Exception with a message", [] { throw new tamsa::Exception("window regist error"); }, "code -1 "},
      {"int", [] { throw 42; }, "code 42 "},
      {"anything else", [] { throw std::string("text"); }, "code -1 "},
  };
  for (const Escape& escape : escapes) {
    SCOPED_TRACE(escape.name);
    // Thrown out of init: the window is still destroyed and deleted, and the classes unregistered.
    const std::string expected = std::string(escape.expected) + "registered 0 init 1 start 0 destroy 1 deleted 1";
    EXPECT_EXIT(
        {
          makeMainWindow = [&] { return new TestFrame([&](TestFrame*) { escape.raise(); }); };
          runEntry("");
        },
        ::testing::ExitedWithCode(0), expected);
  }
}

TEST_F(WinMainTest, AFailedFactoryShowsNothingAndStillUnregistersTheClasses) {
  EXPECT_EXIT(
      {
        makeMainWindow = []() -> tamsa::Frame* {
          auto frame = std::make_unique<tamsa::Frame>("never shown");
          // A second class beside the frame's own makes the clean-up deal with more than one name.
          tamsa::registerWindowClass("Other", 0, nullptr, nullptr, nullptr);
          if (!classIsRegistered() || IsWindowVisible(frame->getHandle())) {
            // Status 1 fails the test in the parent, which expects 0.
            std::_Exit(1);
          }
          // Unwinding destroys the frame before the entry sees the exception. It is a plain Frame,
          // so all the counters stay 0.
          throw new tamsa::Exception("Component::setWindow hWnd == null");
        };
        runEntry("");
      },
      ::testing::ExitedWithCode(0), "code -1 registered 0 init 0 start 0 destroy 0 deleted 0");
}

TEST_F(WinMainTest, TheCommandLineIsStoredAndSplitAtSpaces) {
  EXPECT_EXIT(
      {
        makeMainWindow = [] {
          return new TestFrame([](TestFrame* frame) {
            // Printed from init, while the arguments are sure to exist. For "  a   bc  " the runs
            // of spaces give no empty words, so the line reads "words 2 [a] [bc] show 1", the 1
            // being SW_SHOWNORMAL.
            std::fprintf(stderr, "words %d [%s] [%s] show %d\n", tamsa::StringArray::length(tamsa::arguments),
                         tamsa::arguments[0]->getBytes(), tamsa::arguments[1]->getBytes(), frame->getShowCommand());
            PostMessageA(frame->getHandle(), WM_CLOSE, 0, 0);
          });
        };
        runEntry("  a   bc  ");
      },
      ::testing::ExitedWithCode(0), "words 2 \\[a\\] \\[bc\\] show 1");
}

TEST_F(WinMainTest, ExitHandlersRunAtShutDownInListOrder) {
  EXPECT_EXIT(
      {
        tamsa::addExitHandler([] { std::fprintf(stderr, "first "); });
        tamsa::addExitHandler([] { std::fprintf(stderr, "second "); });
        makeMainWindow = [] {
          return new TestFrame([](TestFrame* frame) { PostMessageA(frame->getHandle(), WM_CLOSE, 0, 0); });
        };
        runEntry("");
      },
      ::testing::ExitedWithCode(0), "first second code 0");
}
