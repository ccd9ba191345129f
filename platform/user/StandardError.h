#pragma once
// Writes CP932 text (or plain ASCII) to standard error, converted to UTF-8 on the way.

#include <string_view>

namespace platform {

void writeStandardError(std::string_view cp932);

// Writes one line of the platform's own about the program to standard error, after the program's
// name as it was started ("name: text\n"), as command-line tools say things.
void writeDiagnostic(std::string_view text);

} // namespace platform
