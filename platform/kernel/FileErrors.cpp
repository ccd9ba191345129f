/*
 * Translates errno values into the platform's error numbers, with one table for opening and
 * looking up files and one each for reading and writing. The same errno can therefore give
 * different results: ENOSPC is a full disk to fromErrno and writeFault, but a plain read fault to
 * readFault.
 */
#include "platform/kernel/FileErrors.h"

#include <cerrno>

namespace platform {

DWORD FileErrors::fromErrno(int error, bool missingFileIsPath) {
  switch (error) {
  case ENOENT:
    return missingFileIsPath ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
  case ENOTDIR:
  case ELOOP:
    return ERROR_PATH_NOT_FOUND;
  case EACCES:
  case EPERM:
  case EISDIR:
  case EROFS:
  case EBADF:
    return ERROR_ACCESS_DENIED;
  case EEXIST:
    return ERROR_FILE_EXISTS;
  case EMFILE:
  case ENFILE:
    return ERROR_TOO_MANY_OPEN_FILES;
  case ENAMETOOLONG:
    return ERROR_FILENAME_EXCED_RANGE;
  case ENOSPC:
  case EDQUOT:
    return ERROR_DISK_FULL;
  case ENOMEM:
    return ERROR_NOT_ENOUGH_MEMORY;
  case EINVAL:
    return ERROR_INVALID_PARAMETER;
  case EBUSY:
  case ETXTBSY:
    return ERROR_SHARING_VIOLATION;
  default:
    return ERROR_INVALID_FUNCTION;
  }
}

DWORD FileErrors::readFault(int error) {
  switch (error) {
  // Reading a descriptor opened only for writing fails with EBADF, hence access denied.
  case EBADF:
  case EISDIR:
    return ERROR_ACCESS_DENIED;
  case EPIPE:
    return ERROR_BROKEN_PIPE;
  default:
    return ERROR_READ_FAULT;
  }
}

DWORD FileErrors::writeFault(int error) {
  switch (error) {
  // Likewise EBADF for a descriptor opened only for reading.
  case EBADF:
    return ERROR_ACCESS_DENIED;
  case EPIPE:
    return ERROR_BROKEN_PIPE;
  case ENOSPC:
  case EDQUOT:
    return ERROR_DISK_FULL;
  default:
    return ERROR_WRITE_FAULT;
  }
}

} // namespace platform
