/*
 * Checks Thread and waitFor by running small actions on new threads and reading what they left
 * behind. Target notes what it saw on the new thread and then runs the test's action;
 * waitRecording does the same for a wait, storing its result or its exception in a WaitOutcome.
 * The main thread reads a WaitOutcome only after waitFor on the thread's handle has returned,
 * which is why its fields can be plain. Events order the steps of the two threads where a test
 * depends on that order.
 */
#include "thread/Thread.h"

#include "lang/IOException.h"
#include "lang/InterruptedException.h"
#include "platform/api/Kernel.h"
#include "thread/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

namespace tamsa {
namespace {

// A target that runs a given action on the new thread and records which Thread it ran under.
class Target : public Object, public Runnable {
public:
  explicit Target(std::function<void()> action = {}) : m_action(std::move(action)) {}
  void run() override {
    // Recorded before the action, because an action that throws leaves run at once and the test
    // still has to see that run was reached.
    seenThread = Thread::currentThread();
    seenId = GetCurrentThreadId();
    ran = true;
    if (m_action) {
      m_action();
    }
  }

  std::atomic<bool> ran = false;
  std::atomic<Thread*> seenThread = nullptr;
  std::atomic<DWORD> seenId = 0;

private:
  std::function<void()> m_action;
};

DWORD exitCodeOf(Thread& thread) {
  // Starts as STILL_ACTIVE, so a query that fails without writing the code cannot pass for exit
  // code 0.
  DWORD exitCode = STILL_ACTIVE;
  EXPECT_TRUE(GetExitCodeThread(thread.getHandle(), &exitCode));
  return exitCode;
}

// The parameter is the second argument of Thread's constructor. The tests run once with false and
// once with true, and both must behave alike.
class ThreadRoutes : public testing::TestWithParam<bool> {};

TEST_P(ThreadRoutes, RunsTheTargetOnlyAfterStartAsItsOwnCurrentThread) {
  Target target;
  auto thread = std::make_unique<Thread>(&target, GetParam());
  // The handle exists before start but must stay unsignalled; the 50 ms give a target that runs
  // too early time to show itself.
  EXPECT_FALSE(waitFor(thread->getHandle(), 50));
  EXPECT_FALSE(target.ran);
  thread->start();
  EXPECT_TRUE(waitFor(thread->getHandle(), INFINITE));
  EXPECT_TRUE(target.ran);
  EXPECT_EQ(target.seenThread, thread.get());
  // A different id shows that start did not simply call run on the caller's thread.
  EXPECT_NE(target.seenId, GetCurrentThreadId());
  EXPECT_EQ(exitCodeOf(*thread), 0u);
}

// Whatever leaves run, the thread ends quietly with exit code 0.
TEST_P(ThreadRoutes, EndsWithExitCodeZeroWhateverRunDoes) {
  struct Case {
    const char* name;
    std::function<void()> action;
  };
  // The library exception is thrown as a pointer and the others by value, so no single typed
  // handler would catch all three.
  const Case cases[] = {
      {"returns", [] {}},
      {"throws a library exception", [] { throw new IOException("can't store"); }},
      {"throws a standard exception", [] { throw std::runtime_error("failed"); }},
      {"throws a plain value", [] { throw 5; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Target target(c.action);
    Thread thread(&target, GetParam());
    thread.start();
    // The wait also keeps target and thread in scope until the new thread has finished with them.
    ASSERT_TRUE(waitFor(thread.getHandle(), INFINITE));
    EXPECT_TRUE(target.ran);
    EXPECT_EQ(exitCodeOf(thread), 0u);
  }
  Thread withoutTarget(nullptr, GetParam());
  withoutTarget.start();
  ASSERT_TRUE(waitFor(withoutTarget.getHandle(), INFINITE));
  EXPECT_EQ(exitCodeOf(withoutTarget), 0u);
}

INSTANTIATE_TEST_SUITE_P(Routes, ThreadRoutes, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "RuntimeThreads" : "SystemThreads"; });

TEST(Thread, RunsAnOverriddenRunWhenItHasNoTarget) {
  class Counting : public Thread {
  public:
    Counting() : Thread(nullptr, true) {}
    void run() override { ran = true; }
    std::atomic<bool> ran = false;
  };
  Counting thread;
  thread.start();
  // Must come before the end of the scope: run writes ran, a member of the derived object, which
  // is destroyed before its Thread part.
  ASSERT_TRUE(waitFor(thread.getHandle(), INFINITE));
  EXPECT_TRUE(thread.ran);
}

TEST(Thread, MadeAndDeletedWithoutStartNeverRunsItsTarget) {
  // A manual-reset event stays signalled once set, so the single wait below covers the Threads of
  // both routes.
  HANDLE ran = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Target target([ran] { SetEvent(ran); });
  for (bool useRuntimeThreads : {false, true}) {
    std::make_unique<Thread>(&target, useRuntimeThreads).reset();
  }
  EXPECT_EQ(WaitForSingleObject(ran, 200), WAIT_TIMEOUT);
  EXPECT_FALSE(target.ran);
  CloseHandle(ran);
}

TEST(Thread, CurrentThreadIsNullOnThreadsNoThreadMade) {
  EXPECT_EQ(Thread::currentThread(), nullptr);
  // Starts as a non-null value, so the null checked below must have come from currentThread.
  Thread* seen = reinterpret_cast<Thread*>(1);
  std::thread plain([&] { seen = Thread::currentThread(); });
  plain.join();
  EXPECT_EQ(seen, nullptr);
}

TEST(Thread, InterruptIsSeenAtOnceAndStays) {
  Thread thread(nullptr, false);
  EXPECT_FALSE(thread.isInterrupted());
  thread.interrupt();
  EXPECT_TRUE(thread.isInterrupted());
  EXPECT_TRUE(thread.isInterrupted());
  thread.interrupt();
  EXPECT_TRUE(thread.isInterrupted());
}

// What a waitFor inside a Thread's run gave: its result, or the code of the exception it raised.
struct WaitOutcome {
  // A time-out and an exception both leave result false; returned tells them apart.
  bool returned = false;
  bool result = false;
  bool interrupted = false;
  // Differs from the 0 a test expects, so a code that was never written is noticed.
  int code = -2;
  const char* message = nullptr;
};

void waitRecording(HANDLE handle, DWORD timeout, WaitOutcome& outcome) {
  try {
    outcome.result = waitFor(handle, timeout);
    outcome.returned = true;
  } catch (InterruptedException* exception) {
    std::unique_ptr<InterruptedException> owned(exception);
    outcome.interrupted = true;
    outcome.code = owned->getCode();
    outcome.message = owned->getMessage();
  }
}

TEST(WaitFor, InAnInterruptedThreadRaisesEvenWhenTheHandleIsSignalledToo) {
  HANDLE signalled = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  WaitOutcome outcome;
  Target target([&] {
    // Interrupting itself first makes both conditions hold before the wait begins, so the outcome
    // does not depend on timing.
    Thread::currentThread()->interrupt();
    waitRecording(signalled, INFINITE, outcome);
  });
  Thread thread(&target, true);
  thread.start();
  ASSERT_TRUE(waitFor(thread.getHandle(), INFINITE));
  EXPECT_TRUE(outcome.interrupted);
  EXPECT_EQ(outcome.code, 0);
  EXPECT_STREQ(outcome.message, "");
  CloseHandle(signalled);
}

TEST(WaitFor, InAThreadEndsWithInterruptedExceptionWhenInterruptedWhileBlocked) {
  HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE waiting = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  WaitOutcome outcome;
  Target target([&] {
    // Tells the main thread that run has been reached. The interrupt may still arrive just before
    // the wait begins, but as it stays set, the wait raises either way.
    SetEvent(waiting);
    waitRecording(never, INFINITE, outcome);
  });
  Thread thread(&target, false);
  thread.start();
  ASSERT_TRUE(waitFor(waiting, INFINITE));
  thread.interrupt();
  ASSERT_TRUE(waitFor(thread.getHandle(), INFINITE));
  EXPECT_TRUE(outcome.interrupted);
  CloseHandle(never);
  CloseHandle(waiting);
}

TEST(WaitFor, InAThreadReturnsTrueWhenSignalledAndFalseOnTimeOut) {
  HANDLE signalled = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  WaitOutcome onSignalled;
  WaitOutcome onTimeOut;
  Target target([&] {
    waitRecording(signalled, INFINITE, onSignalled);
    waitRecording(never, 30, onTimeOut);
  });
  Thread thread(&target, true);
  thread.start();
  ASSERT_TRUE(waitFor(thread.getHandle(), INFINITE));
  EXPECT_TRUE(onSignalled.returned && onSignalled.result);
  EXPECT_TRUE(onTimeOut.returned);
  EXPECT_FALSE(onTimeOut.result);
  CloseHandle(signalled);
  CloseHandle(never);
}

// The main thread has no Thread: interrupting some other Thread cannot cut its wait short.
TEST(WaitFor, OnTheMainThreadIsNotCutShortByInterruptingAnotherThread) {
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Waits with WaitForSingleObject rather than waitFor, so that the interrupt does not end this
  // thread and it is still running during the main thread's wait.
  Target target([&] { WaitForSingleObject(release, INFINITE); });
  Thread other(&target, true);
  other.start();
  other.interrupt();
  EXPECT_FALSE(waitFor(never, 50));
  SetEvent(release);
  EXPECT_TRUE(waitFor(other.getHandle(), INFINITE));
  CloseHandle(release);
  CloseHandle(never);
}

} // namespace
} // namespace tamsa
