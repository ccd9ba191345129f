#include "platform/api/Kernel.h"
#include "tests/support/Eventually.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace {

TEST(WaitForMultipleObjects, LowerIndexWinsAndOnlyItsSignalIsTaken) {
  HANDLE first = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  HANDLE second = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  HANDLE both[] = {first, second};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0);
  // The second event kept its signal; the first one's was taken.
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  CloseHandle(first);
  CloseHandle(second);
}

TEST(WaitForMultipleObjects, WakesForWhicheverHandleIsSignalledLater) {
  for (int signalled : {0, 1}) {
    SCOPED_TRACE(signalled);
    HANDLE events[] = {CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    pid_t waiter = support::currentThreadId();
    std::thread setter([&] {
      // Set only once the wait below sleeps, so that the wait is woken rather than finding it set.
      EXPECT_TRUE(support::untilAsleep(waiter));
      SetEvent(events[signalled]);
    });
    EXPECT_EQ(WaitForMultipleObjects(2, events, FALSE, INFINITE), WAIT_OBJECT_0 + signalled);
    setter.join();
    // A wait that timed out or was satisfied leaves nothing registered behind: the other event
    // can still be set and waited for.
    SetEvent(events[1 - signalled]);
    EXPECT_EQ(WaitForSingleObject(events[1 - signalled], 0), WAIT_OBJECT_0);
    CloseHandle(events[0]);
    CloseHandle(events[1]);
  }
}

TEST(WaitForMultipleObjects, RejectsWhatItCannotWaitFor) {
  HANDLE event = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  HANDLE closed = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  CloseHandle(closed);
  HANDLE many[MAXIMUM_WAIT_OBJECTS + 1] = {};
  struct Case {
    const char* name;
    DWORD count;
    const HANDLE* handles;
    BOOL waitAll;
    DWORD error;
  };
  HANDLE duplicate[] = {event, event};
  HANDLE withClosed[] = {event, closed};
  HANDLE withNull[] = {event, nullptr};
  const Case cases[] = {
      {"no handles", 0, &event, FALSE, ERROR_INVALID_PARAMETER},
      {"too many handles", MAXIMUM_WAIT_OBJECTS + 1, many, FALSE, ERROR_INVALID_PARAMETER},
      {"null array", 1, nullptr, FALSE, ERROR_INVALID_PARAMETER},
      {"the same handle twice", 2, duplicate, FALSE, ERROR_INVALID_PARAMETER},
      {"a closed handle after a signalled one", 2, withClosed, FALSE, ERROR_INVALID_HANDLE},
      {"a null handle", 2, withNull, FALSE, ERROR_INVALID_HANDLE},
      {"wait for all", 1, &event, TRUE, ERROR_NOT_SUPPORTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.waitAll, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), c.error);
  }
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(closed, INFINITE), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(event);
}

TEST(WaitForSingleObject, TimesOutNoEarlierThanAsked) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForSingleObject(event, 60), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(60));
  CloseHandle(event);
}

// A blocked wait sleeps: the waiting thread's own CPU time stays a small part of the wait.
TEST(WaitForSingleObject, BlockedWaitUsesNoProcessorTime) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE timeoutEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  auto threadCpuNanoseconds = [] {
    timespec reading{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &reading);
    return reading.tv_sec * 1000000000LL + reading.tv_nsec;
  };
  long long infiniteWaitCpu = 0;
  long long timedWaitCpu = 0;
  std::atomic<pid_t> waiterId{0};
  std::thread waiter([&] {
    waiterId = support::currentThreadId();
    long long start = threadCpuNanoseconds();
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    infiniteWaitCpu = threadCpuNanoseconds() - start;
    start = threadCpuNanoseconds();
    EXPECT_EQ(WaitForSingleObject(timeoutEvent, 300), WAIT_TIMEOUT);
    timedWaitCpu = threadCpuNanoseconds() - start;
  });
  ASSERT_TRUE(support::eventually([&] { return waiterId.load() != 0; }));
  // The waiter goes to sleep in the kernel and stays asleep until the event is set.
  EXPECT_TRUE(support::untilAsleep(waiterId));
  EXPECT_TRUE(
      support::throughout([&] { return support::asleepInSystemCall(waiterId); }, std::chrono::milliseconds(300)))
      << "the waiting thread woke up while nothing was set";
  SetEvent(event);
  waiter.join();
  // A spinning wait would use nearly all of the 300 ms.
  EXPECT_LT(infiniteWaitCpu, 30'000'000);
  EXPECT_LT(timedWaitCpu, 30'000'000);
  CloseHandle(event);
  CloseHandle(timeoutEvent);
}

// Closing a handle while another thread waits on it does not pull the object from under the wait.
TEST(WaitForSingleObject, HandleClosedDuringTheWaitStaysValidForIt) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE waiting = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE other = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<pid_t> waiterId{0};
  std::thread waiter([&] {
    waiterId = support::currentThreadId();
    SetEvent(waiting);
    HANDLE pair[] = {event, other};
    EXPECT_EQ(WaitForMultipleObjects(2, pair, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
  });
  WaitForSingleObject(waiting, INFINITE);
  EXPECT_TRUE(support::untilAsleep(waiterId));
  EXPECT_TRUE(CloseHandle(event));
  SetEvent(other);
  waiter.join();
  CloseHandle(waiting);
  CloseHandle(other);
}

} // namespace
