/*
 * Writes text to standard error, going on after a partial write with what is left and giving up
 * silently when a write fails or takes nothing, which would otherwise loop for ever.
 */
#include "platform/user/StandardError.h"

#include "platform/api/Kernel.h"

#include <errno.h>

#include <string>

namespace platform {

void writeStandardError(std::string_view cp932) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  while (!cp932.empty()) {
    DWORD written = 0;
    if (!WriteFile(error, cp932.data(), static_cast<DWORD>(cp932.size()), &written, nullptr) || written == 0) {
      return;
    }
    cp932.remove_prefix(written);
  }
}

void writeDiagnostic(std::string_view text) {
  writeStandardError(std::string(program_invocation_short_name) + ": " + std::string(text) + "\n");
}

} // namespace platform
