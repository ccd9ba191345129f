#pragma once
// An invariant the code relies on, checked in every build (unlike assert, which the builds here
// compile out): when it does not hold, the program says where and why on standard error and
// aborts, rather than going on with a broken state.

#include <string_view>

#define PLATFORM_CHECK(condition, why)                                                                                 \
  do {                                                                                                                 \
    if (!(condition)) {                                                                                                \
      ::platform::invariantFailed(#condition, __FILE__, __LINE__, (why));                                              \
    }                                                                                                                  \
  } while (false)

namespace platform {

[[noreturn]] void invariantFailed(const char* condition, const char* file, int line, std::string_view why);

} // namespace platform
