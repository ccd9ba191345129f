// parseInt over arbitrary bytes and radixes, against the same sum worked out in 64 bits and cut
// to 32: the value must match when every byte is a decimal digit, and NumberFormatException
// ("number format", -1) must come otherwise.
//
// Input: 1 byte radix (as a signed byte), then the bytes to parse.

#include "lang/NumberFormatException.h"
#include "lang/ParseInt.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 4096) {
    return 0;
  }
  int radix = static_cast<std::int8_t>(data[0]);
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  int count = static_cast<int>(size - 1);

  bool digitsOnly = true;
  std::uint64_t expected = 0;
  std::uint64_t weight = 1;
  for (int i = count - 1; i >= 0; --i) {
    if (bytes[i] < '0' || bytes[i] > '9') {
      digitsOnly = false;
      break;
    }
    expected = (expected + static_cast<std::uint64_t>(bytes[i] - '0') * weight) & 0xFFFFFFFFu;
    weight = (weight * static_cast<std::uint32_t>(radix)) & 0xFFFFFFFFu;
  }
  try {
    int result = tamsa::parseInt(bytes, count, radix);
    check(digitsOnly);
    check(static_cast<std::uint32_t>(result) == static_cast<std::uint32_t>(expected));
  } catch (tamsa::NumberFormatException* caught) {
    std::unique_ptr<tamsa::NumberFormatException> owned(caught);
    check(!digitsOnly);
    check(std::strcmp(owned->getMessage(), "number format") == 0);
    check(owned->getCode() == -1);
  }
  return 0;
}
