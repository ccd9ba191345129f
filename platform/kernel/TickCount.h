#pragma once
// The millisecond tick counter behind GetTickCount: CLOCK_MONOTONIC in whole milliseconds, kept to
// its low 32 bits.

#include "platform/api/Types.h"

#include <cstdint>

namespace platform {

class TickCount {
public:
  static DWORD now();
  // The tick count for a reading of the monotonic clock in nanoseconds.
  static DWORD fromNanoseconds(std::uint64_t nanoseconds) { return static_cast<DWORD>(nanoseconds / 1000000); }
};

} // namespace platform
