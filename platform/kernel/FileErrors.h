#pragma once
// The platform's error number for a POSIX errno value met by a file call.

#include "platform/api/Kernel.h"

namespace platform {

class FileErrors {
public:
  // missingFileIsPath: an ENOENT whose folder part is missing too reads as path not found.
  static DWORD fromErrno(int error, bool missingFileIsPath = false);
  static DWORD readFault(int error);
  static DWORD writeFault(int error);
};

} // namespace platform
