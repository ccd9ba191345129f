#include "platform/kernel/TickCount.h"

#include "platform/api/Kernel.h"

#include <time.h>

namespace platform {

DWORD TickCount::now() {
  timespec reading{};
  clock_gettime(CLOCK_MONOTONIC, &reading);
  return fromNanoseconds(static_cast<std::uint64_t>(reading.tv_sec) * 1000000000u +
                         static_cast<std::uint64_t>(reading.tv_nsec));
}

} // namespace platform

DWORD GetTickCount() { return platform::TickCount::now(); }
