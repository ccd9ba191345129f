/*
 * Adds up the digits from the last to the first, multiplying the weight by the radix after each
 * one.
 */
#include "lang/ParseInt.h"

#include "lang/NumberFormatException.h"

#include <cstdint>

namespace tamsa {

int parseInt(const char* bytes, int count, int radix) {
  // Unsigned arithmetic wraps where signed would overflow.
  std::uint32_t result = 0;
  std::uint32_t weight = 1;
  // With radix 10, "207" adds 7 * 1, then 0 * 10, then 2 * 100.
  for (int position = count - 1; position >= 0; --position) {
    char b = bytes[position];
    if (b < '0' || b > '9') {
      throw new NumberFormatException("number format");
    }
    result += static_cast<std::uint32_t>(b - '0') * weight;
    weight *= static_cast<std::uint32_t>(radix);
  }
  return static_cast<int>(result);
}

} // namespace tamsa
