#pragma once
// Waits for something another thread or process does by polling a condition the test can observe.
// The bound only ends a test that has already failed; a test that passes never waits for it.

#include <chrono>
#include <functional>

namespace support {

// True as soon as the condition holds; false when it still does not after the bound.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds bound = std::chrono::milliseconds(15000));

// True when the condition still holds after the time given, checked all along: for what must not
// happen within a while (a program that must wait for its user); false as soon as it fails.
bool throughout(const std::function<bool()>& condition, std::chrono::milliseconds duration);

} // namespace support
