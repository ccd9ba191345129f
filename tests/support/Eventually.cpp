#include "tests/support/Eventually.h"

#include <algorithm>
#include <thread>

namespace support {

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  auto end = std::chrono::steady_clock::now() + bound;
  // Short pauses first, for what happens within a few scheduler ticks; then the shell commands
  // some conditions run are not started more than about thirty times a second.
  auto pause = std::chrono::microseconds(200);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) {
      return false;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(30));
  }
  return true;
}

bool throughout(const std::function<bool()>& condition, std::chrono::milliseconds duration) {
  auto end = std::chrono::steady_clock::now() + duration;
  do {
    if (!condition()) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
  return condition();
}

} // namespace support
