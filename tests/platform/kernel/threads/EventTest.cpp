/*
 * Checks manual-reset and auto-reset events, from zero-time-out polling in one thread to waking
 * several blocked threads, and the errors for bad handles. A successful wait consumes an
 * auto-reset signal but leaves a manual-reset one set, and the expected results follow from that.
 * The threaded tests use further events or short timed waits to order their steps.
 */
#include "platform/api/Kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct SignalCase {
  const char* name;
  BOOL manualReset;
  BOOL initialState;
  bool resetBetween;
  // The length of the list also sets how many waits are made.
  std::vector<DWORD> results; // of successive zero-time-out waits
};

TEST(Event, SignalStateAcrossWaits) {
  const SignalCase cases[] = {
      {"manual, initially set, stays set", TRUE, TRUE, false, {WAIT_OBJECT_0, WAIT_OBJECT_0, WAIT_OBJECT_0}},
      {"manual, reset clears it", TRUE, TRUE, true, {WAIT_OBJECT_0, WAIT_TIMEOUT, WAIT_TIMEOUT}},
      {"auto, one wait takes the signal", FALSE, TRUE, false, {WAIT_OBJECT_0, WAIT_TIMEOUT, WAIT_TIMEOUT}},
      {"manual, initially clear", TRUE, FALSE, false, {WAIT_TIMEOUT, WAIT_TIMEOUT}},
      {"auto, initially clear", FALSE, FALSE, false, {WAIT_TIMEOUT}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HANDLE event = CreateEventA(nullptr, c.manualReset, c.initialState, nullptr);
    ASSERT_NE(event, nullptr);
    for (std::size_t i = 0; i < c.results.size(); ++i) {
      EXPECT_EQ(WaitForSingleObject(event, 0), c.results[i]) << "wait " << i;
      // The reset comes after the first wait, so that wait still sees the initial signal and the
      // later ones time out.
      if (c.resetBetween && i == 0) {
        EXPECT_TRUE(ResetEvent(event));
      }
    }
    EXPECT_TRUE(CloseHandle(event));
  }
}

TEST(Event, SetWakesAThreadBlockedInAnInfiniteWait) {
  HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::atomic<bool> woken = false;
  std::thread waiter([&] {
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
    woken = true;
  });
  // Gives the waiter time to block and shows that the event is still clear. As this wait times
  // out, it takes no signal from the waiter.
  EXPECT_EQ(WaitForSingleObject(event, 30), WAIT_TIMEOUT);
  EXPECT_FALSE(woken);
  EXPECT_TRUE(SetEvent(event));
  waiter.join();
  EXPECT_TRUE(woken);
  // The handed-over signal was used up by the waiter.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(event);
}

// Each SetEvent on an auto-reset event releases exactly one of the blocked threads; a manual-reset
// event releases them all at once.
TEST(Event, AutoResetReleasesOneWaiterPerSetManualResetReleasesAll) {
  for (BOOL manualReset : {FALSE, TRUE}) {
    SCOPED_TRACE(manualReset ? "manual" : "auto");
    constexpr int waiterCount = 3;
    HANDLE event = CreateEventA(nullptr, manualReset, FALSE, nullptr);
    // Auto-reset, so each wait on it accounts for one waiter's report.
    HANDLE released = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE ready = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> releasedCount = 0;
    std::vector<std::thread> waiters;
    for (int i = 0; i < waiterCount; ++i) {
      waiters.emplace_back([&] {
        SetEvent(ready);
        EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_OBJECT_0);
        // Counted before released is set, so the test sees the new count once its wait on released
        // succeeds.
        ++releasedCount;
        SetEvent(released);
      });
      // Shows that the thread has started, not that it is blocked yet. A late one still gets
      // through, because the signal stays set until a wait takes it, or for good with manual
      // reset.
      ASSERT_EQ(WaitForSingleObject(ready, INFINITE), WAIT_OBJECT_0);
    }
    SetEvent(event);
    if (manualReset) {
      for (auto& waiter : waiters) {
        waiter.join();
      }
      EXPECT_EQ(releasedCount, waiterCount);
    } else {
      // With three waiters, the set above frees the first and the loop sends two more, each after
      // the previous release has been checked.
      for (int expected = 1; expected <= waiterCount; ++expected) {
        ASSERT_EQ(WaitForSingleObject(released, INFINITE), WAIT_OBJECT_0);
        // Give a wrongly released second waiter time to show itself.
        EXPECT_EQ(WaitForSingleObject(released, 30), WAIT_TIMEOUT);
        EXPECT_EQ(releasedCount, expected);
        if (expected < waiterCount) {
          SetEvent(event);
        }
      }
      for (auto& waiter : waiters) {
        waiter.join();
      }
    }
    for (HANDLE handle : {event, released, ready}) {
      CloseHandle(handle);
    }
  }
}

TEST(Event, FailuresSetTheLastError) {
  SetLastError(0);
  EXPECT_EQ(CreateEventA(nullptr, TRUE, FALSE, "named"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);

  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(CloseHandle(event));
  // Cleared before each failing call, so an error left by an earlier one cannot satisfy the check.
  SetLastError(0);
  EXPECT_FALSE(SetEvent(event));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  SetLastError(0);
  EXPECT_FALSE(ResetEvent(event));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(event));
}

} // namespace
