#pragma once
// Lines the backend writes to standard error: connection loss and unexpected protocol errors.

#include <string_view>

namespace platform {

// Writes "zarnok-mirrors: <text>\n" to standard error in one write where it can.
void writeDiagnostic(std::string_view text);

} // namespace platform
