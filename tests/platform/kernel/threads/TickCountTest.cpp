#include "platform/api/Kernel.h"
#include "platform/kernel/TickCount.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

namespace {

TEST(TickCount, WholeMillisecondsWrappingAt32Bits) {
  constexpr std::uint64_t millisecond = 1000000;
  constexpr std::uint64_t wrap = std::uint64_t{1} << 32;
  struct Case {
    std::uint64_t nanoseconds;
    DWORD ticks;
  };
  const Case cases[] = {
      {0, 0},
      {millisecond - 1, 0},
      {millisecond, 1},
      {(wrap - 1) * millisecond, 0xFFFFFFFF},
      {wrap * millisecond, 0},
      {(wrap + 5) * millisecond + 999999, 5},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::TickCount::fromNanoseconds(c.nanoseconds), c.ticks) << c.nanoseconds;
  }
  // An interval measured across the wrap with unsigned subtraction stays right.
  EXPECT_EQ(platform::TickCount::fromNanoseconds((wrap + 3) * millisecond) -
                platform::TickCount::fromNanoseconds((wrap - 4) * millisecond),
            7u);
}

TEST(TickCount, AdvancesWithTheMonotonicClock) {
  DWORD before = GetTickCount();
  auto steadyBefore = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  DWORD elapsed = GetTickCount() - before;
  auto steadyElapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - steadyBefore);
  EXPECT_GE(elapsed, 49u);
  EXPECT_LE(elapsed, static_cast<DWORD>(steadyElapsed.count()) + 1);
}

} // namespace
