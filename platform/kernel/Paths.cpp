#include "platform/api/Kernel.h"
#include "platform/kernel/FileErrors.h"
#include "platform/kernel/PathMapping.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

using platform::FileErrors;
using platform::PathMapping;

DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart) {
  if (fileName == nullptr || fileName[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  PathMapping::FullPath full = PathMapping::fullPath(fileName);
  if (full.path.size() + 1 > bufferLength || buffer == nullptr) {
    return static_cast<DWORD>(full.path.size() + 1);
  }
  std::memcpy(buffer, full.path.c_str(), full.path.size() + 1);
  if (filePart != nullptr) {
    *filePart = full.filePart == std::string::npos ? nullptr : buffer + full.filePart;
  }
  return static_cast<DWORD>(full.path.size());
}
