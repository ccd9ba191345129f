/*
 * Builds the prefixed line in memory first, then writes it unbuffered to descriptor 2, resuming
 * after a partial write or a signal and giving up silently on other failures.
 */
#include "platform/display/x11/X11Diagnostics.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace platform {

void writeDiagnostic(std::string_view text) {
  std::string line = "zarnok-mirrors: ";
  line.append(text);
  line.push_back('\n');
  std::string_view rest = line;
  while (!rest.empty()) {
    ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

} // namespace platform
