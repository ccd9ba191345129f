/*
 * Keeps one process-wide resolution in an atomic and scales pixel sizes by it.
 */
#include "platform/gdi/ScreenResolution.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<int> dotsPerInch{STANDARD_DOTS_PER_INCH};

} // namespace

int screenDotsPerInch() { return dotsPerInch.load(std::memory_order_relaxed); }

void setScreenDotsPerInch(int value) {
  dotsPerInch.store(value > 0 ? value : STANDARD_DOTS_PER_INCH, std::memory_order_relaxed);
}

int scaledForScreen(int pixels) {
  const int dpi = screenDotsPerInch();
  const long long scaled = static_cast<long long>(pixels) * dpi;
  // Division truncates toward zero, so the half takes the value's sign: at 144 dpi, 13 becomes 20
  // and -13 becomes -20.
  return static_cast<int>((scaled + (scaled >= 0 ? STANDARD_DOTS_PER_INCH / 2 : -STANDARD_DOTS_PER_INCH / 2)) /
                          STANDARD_DOTS_PER_INCH);
}

} // namespace platform
