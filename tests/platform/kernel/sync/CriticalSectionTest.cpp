/*
 * Checks critical sections and the interlocked functions, first for their return values and then
 * under contention. Ownership belongs to a thread, so exclusion is probed from short-lived second
 * threads. Each is joined before its result is read, which is why otherGotIt can be a plain
 * variable.
 */
#include "platform/api/Kernel.h"

#include <gtest/gtest.h>

#include <thread>

TEST(CriticalSection, IsRecursiveForItsOwnerAndExclusiveForOthers) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  BOOL otherGotIt = TRUE;
  std::thread([&] { otherGotIt = TryEnterCriticalSection(&section); }).join();
  EXPECT_FALSE(otherGotIt);
  // Two successful entries need two leaves. After this one the count is still 1, so the other
  // thread is refused again.
  LeaveCriticalSection(&section);
  std::thread([&] { otherGotIt = TryEnterCriticalSection(&section); }).join();
  EXPECT_FALSE(otherGotIt);
  LeaveCriticalSection(&section);
  std::thread([&] {
    otherGotIt = TryEnterCriticalSection(&section);
    if (otherGotIt) {
      LeaveCriticalSection(&section);
    }
  }).join();
  EXPECT_TRUE(otherGotIt);
  DeleteCriticalSection(&section);
}

TEST(CriticalSection, SerialisesUpdatesFromSeveralThreads) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  long total = 0;
  LONG volatile interlocked = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      EnterCriticalSection(&section);
      // The plain increment is a read and a write; without the section, updates from the two
      // threads could be lost and the total fall below 2 * 20000.
      ++total;
      LeaveCriticalSection(&section);
      InterlockedIncrement(&interlocked);
    }
  };
  std::thread first(work);
  std::thread second(work);
  first.join();
  second.join();
  EXPECT_EQ(total, 40000);
  EXPECT_EQ(interlocked, 40000);
  DeleteCriticalSection(&section);
}

TEST(Interlocked, ReturnTheValuesThePlatformReturns) {
  LONG volatile value = 5;
  EXPECT_EQ(InterlockedDecrement(&value), 4);
  EXPECT_EQ(InterlockedExchange(&value, 9), 4);
  EXPECT_EQ(InterlockedExchangeAdd(&value, 2), 9);
  // The value is 9 + 2 = 11, which does not match the comparand 3, so 11 is returned and nothing
  // is stored.
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 3), 11);
  EXPECT_EQ(value, 11);
  EXPECT_EQ(InterlockedCompareExchange(&value, 1, 11), 11);
  EXPECT_EQ(value, 1);
  int a = 0;
  int b = 0;
  PVOID volatile pointer = nullptr;
  EXPECT_EQ(InterlockedCompareExchangePointer(&pointer, &a, nullptr), nullptr);
  EXPECT_EQ(InterlockedCompareExchangePointer(&pointer, &b, nullptr), &a);
  EXPECT_EQ(InterlockedExchangePointer(&pointer, &b), &a);
  EXPECT_EQ(pointer, &b);
}
