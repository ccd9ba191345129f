#pragma once
// Writes CP932 text (or plain ASCII) to standard error, converted to UTF-8 on the way.

#include <string_view>

namespace platform {

void writeStandardError(std::string_view cp932);

} // namespace platform
