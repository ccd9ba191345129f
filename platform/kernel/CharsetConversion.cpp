// Conversions from other character sets into the system's code page, for text that arrives in
// them (a page that declares its character set).
#include "platform/api/Kernel.h"
#include "platform/kernel/CodePage.h"

#include <algorithm>
#include <cstring>
#include <string>

using platform::CodePage;

int PlatformToAnsiCodePage(LPCSTR charset, LPCSTR text, int length, LPSTR buffer, int bufferLength) {
  if (charset == nullptr || !CodePage::isKnown(charset) || length < 0 || (length > 0 && text == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string converted =
      CodePage::toCp932(std::string_view(text != nullptr ? text : "", static_cast<std::size_t>(length)), charset);
  if (buffer != nullptr && bufferLength > 0) {
    std::memcpy(buffer, converted.data(), std::min(converted.size(), static_cast<std::size_t>(bufferLength)));
  }
  return static_cast<int>(converted.size());
}

BOOL PlatformIsKnownCharset(LPCSTR charset) { return charset != nullptr && CodePage::isKnown(charset); }
