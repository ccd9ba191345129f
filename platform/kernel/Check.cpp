/*
 * Prints where and why an invariant broke, then aborts; the explicit length allows a reason
 * without a terminator.
 */
#include "platform/kernel/Check.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void invariantFailed(const char* condition, const char* file, int line, std::string_view why) {
  std::fprintf(stderr, "%s:%d: invariant broken (%s): %.*s\n", file, line, condition, static_cast<int>(why.size()),
               why.data());
  std::fflush(stderr);
  std::abort();
}

} // namespace platform
