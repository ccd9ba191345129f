/*
 * Checks how threads start, suspend, resume and exit, and when their handles are signalled, using
 * both CreateThread and _beginthreadex. A Probe passed as the start parameter carries the exit
 * code and an optional action into the thread, and brings back whether it ran and under which id.
 * The Probe lives on the test's stack, so a thread that enters the routine must have ended before
 * the test returns; the tests wait on its handle for that.
 */
#include "platform/api/Kernel.h"
#include "tests/support/Eventually.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

// What a started thread saw and did, shared with the test through the start parameter.
struct Probe {
  std::atomic<bool> ran = false;
  std::atomic<DWORD> seenId = 0;
  // Set before the thread starts, as action is, and not changed afterwards, so neither needs to be
  // atomic.
  DWORD result = 0;
  std::function<void()> action; // runs inside the thread, before it returns result
};

DWORD probeRoutine(LPVOID parameter) {
  auto* probe = static_cast<Probe*>(parameter);
  // The id and the flag are stored before the action, because an action that exits the thread
  // never comes back here.
  probe->seenId = GetCurrentThreadId();
  probe->ran = true;
  if (probe->action) {
    probe->action();
  }
  return probe->result;
}

// Adapts the routine to the unsigned(void*) signature used with _beginthreadex.
unsigned probeRuntimeRoutine(void* parameter) { return probeRoutine(parameter); }

// Starts a thread through one of the two routes.
HANDLE startThread(bool runtimeRoute, Probe& probe, DWORD flags, DWORD* threadId) {
  if (runtimeRoute) {
    unsigned id = 0;
    // This route returns the handle as an integer and the id as an unsigned, so both are converted
    // to match CreateThread. A failure's 0 becomes the null handle the tests check for.
    UINT_PTR handle = _beginthreadex(nullptr, 0, probeRuntimeRoutine, &probe, flags, &id);
    *threadId = id;
    return reinterpret_cast<HANDLE>(handle);
  }
  return CreateThread(nullptr, 0, probeRoutine, &probe, flags, threadId);
}

// The parameter picks the start route: false for CreateThread, true for _beginthreadex.
class ThreadRoutes : public testing::TestWithParam<bool> {};

TEST_P(ThreadRoutes, SuspendedThreadRunsOnlyAfterResumeAndSignalsItsHandleWithTheExitCode) {
  Probe probe;
  probe.result = 42;
  DWORD threadId = 0;
  HANDLE thread = startThread(GetParam(), probe, CREATE_SUSPENDED, &threadId);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(threadId, 0u);
  EXPECT_NE(threadId, GetCurrentThreadId());

  // The time-out shows that the handle is not signalled while the thread is suspended, and the
  // flag that the routine has not been entered.
  EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
  EXPECT_FALSE(probe.ran);
  DWORD exitCode = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &exitCode));
  EXPECT_EQ(exitCode, STILL_ACTIVE);

  // ResumeThread returns the suspend count from before the call: 1 here, which drops to 0 and lets
  // the thread run.
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(probe.ran);
  EXPECT_EQ(probe.seenId, threadId);
  EXPECT_TRUE(GetExitCodeThread(thread, &exitCode));
  EXPECT_EQ(exitCode, 42u);
  // An ended thread stays signalled and is no longer suspended.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
  EXPECT_EQ(ResumeThread(thread), 0u);
  EXPECT_TRUE(CloseHandle(thread));
}

TEST_P(ThreadRoutes, ThreadStartedWithoutFlagsRunsAtOnce) {
  Probe probe;
  DWORD threadId = 0;
  HANDLE thread = startThread(GetParam(), probe, 0, &threadId);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(probe.ran);
  EXPECT_EQ(probe.seenId, threadId);
  CloseHandle(thread);
}

INSTANTIATE_TEST_SUITE_P(Routes, ThreadRoutes, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "RuntimeStart" : "CreateThread"; });

struct CountsDestruction {
  std::atomic<int>* count;
  ~CountsDestruction() { ++*count; }
};

// Both exit calls end the thread from deep inside its routine: the frames between are unwound,
// the handle is signalled and the given exit code is kept.
TEST(ExitThread, EndsTheThreadFromANestedCallWithTheGivenCode) {
  for (bool runtimeRoute : {false, true}) {
    SCOPED_TRACE(runtimeRoute ? "_endthreadex" : "ExitThread");
    std::atomic<int> destroyed = 0;
    std::atomic<bool> pastExit = false;
    Probe probe;
    // The routine would return 1 if the exit call came back, so an exit code of 7 can only come
    // from the call itself.
    probe.result = 1;
    probe.action = [&] {
      // Its destructor raises the count to 1 only if leaving the thread unwinds this frame.
      CountsDestruction guard{&destroyed};
      if (runtimeRoute) {
        _endthreadex(7);
      } else {
        ExitThread(7);
      }
      pastExit = true;
    };
    DWORD threadId = 0;
    HANDLE thread = startThread(runtimeRoute, probe, 0, &threadId);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD exitCode = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &exitCode));
    EXPECT_EQ(exitCode, 7u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(pastExit);
    CloseHandle(thread);
  }
}

struct SetsFlagWhenDestroyed {
  std::atomic<bool>* flag = nullptr;
  ~SetsFlagWhenDestroyed() {
    if (flag != nullptr) {
      *flag = true;
    }
  }
};

// The handle is signalled only once the thread has really ended: its thread-local objects are gone.
TEST(ThreadHandle, IsSignalledAfterTheThreadsLocalObjectsAreDestroyed) {
  std::atomic<bool> destroyed = false;
  Probe probe;
  probe.action = [&] {
    thread_local SetsFlagWhenDestroyed local;
    // Using the object constructs it in this thread. The flag is set by its destructor at thread
    // end, so the pointer must stay valid until then.
    local.flag = &destroyed;
  };
  DWORD threadId = 0;
  HANDLE thread = CreateThread(nullptr, 0, probeRoutine, &probe, 0, &threadId);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(destroyed);
  CloseHandle(thread);
}

// Several threads wait on one thread's handle; its end releases all of them.
TEST(ThreadHandle, EndReleasesEveryWaiter) {
  // Holds the thread inside its action, and so its handle unsignalled, until both waiters are in
  // place.
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Probe probe;
  probe.action = [&] { WaitForSingleObject(go, INFINITE); };
  DWORD threadId = 0;
  HANDLE thread = CreateThread(nullptr, 0, probeRoutine, &probe, 0, &threadId);
  std::atomic<int> released = 0;
  // 0 means that the waiter has not stored its id yet.
  std::atomic<pid_t> waiters[2] = {0, 0};
  std::thread first([&] {
    waiters[0] = support::currentThreadId();
    released += WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0;
  });
  HANDLE unrelated = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread second([&] {
    waiters[1] = support::currentThreadId();
    HANDLE pair[] = {unrelated, thread};
    // FALSE asks for any one of the handles. The thread is at index 1 and unrelated is never set,
    // so the result must be WAIT_OBJECT_0 + 1.
    released += WaitForMultipleObjects(2, pair, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
  });
  // The thread ends only once both wait on it.
  for (auto& waiter : waiters) {
    // The id is stored just before the wait, so a nonzero one shows only that the waiter is
    // running; whether it sleeps is checked separately.
    ASSERT_TRUE(support::eventually([&] { return waiter.load() != 0; }));
    EXPECT_TRUE(support::untilAsleep(waiter));
  }
  EXPECT_EQ(released, 0);
  SetEvent(go);
  first.join();
  second.join();
  EXPECT_EQ(released, 2);
  for (HANDLE handle : {thread, go, unrelated}) {
    CloseHandle(handle);
  }
}

bool taskExists(DWORD threadId) {
  // Linux keeps a directory here for each live thread of the process, named by its system thread
  // id.
  struct stat status {};
  return stat(("/proc/self/task/" + std::to_string(threadId)).c_str(), &status) == 0;
}

// A suspended thread whose last handle is closed can never be resumed: it ends without running
// its routine instead of staying parked until the process ends.
TEST(ThreadHandle, ClosingANeverResumedThreadEndsItWithoutRunningIt) {
  Probe probe;
  DWORD threadId = 0;
  HANDLE thread = CreateThread(nullptr, 0, probeRoutine, &probe, CREATE_SUSPENDED, &threadId);
  ASSERT_NE(thread, nullptr);
  // Without this check, an id that never named a task would make the later test for its
  // disappearance pass at once.
  EXPECT_TRUE(taskExists(threadId));
  EXPECT_TRUE(CloseHandle(thread));
  // No handle is left to wait on, so the end of the thread is polled for.
  EXPECT_TRUE(support::eventually([&] { return !taskExists(threadId); })) << "the suspended thread stayed";
  EXPECT_FALSE(probe.ran);
}

TEST(ThreadHandle, FailuresSetTheLastError) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD exitCode = 0;
  struct Case {
    const char* name;
    HANDLE handle;
  };
  // A valid handle of another kind must be refused just as a null one is.
  for (const Case& c : {Case{"an event", event}, Case{"a null handle", nullptr}}) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    // Failure is -1 because 0 is a valid previous suspend count, as for a thread that is not
    // suspended.
    EXPECT_EQ(ResumeThread(c.handle), static_cast<DWORD>(-1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    SetLastError(0);
    EXPECT_FALSE(GetExitCodeThread(c.handle, &exitCode));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
  SetLastError(0);
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  CloseHandle(event);
}

TEST(GetCurrentThreadId, IsTheSystemThreadIdAndDiffersBetweenThreads) {
  DWORD mainId = GetCurrentThreadId();
  DWORD otherId = 0;
  std::thread other([&] { otherId = GetCurrentThreadId(); });
  other.join();
  EXPECT_NE(mainId, otherId);
  // Finding the id among the process's tasks shows that it is the system's own and not a private
  // number.
  EXPECT_TRUE(taskExists(mainId));
}

} // namespace
