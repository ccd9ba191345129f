/*
 * Provides the file and standard handle calls on top of POSIX descriptors. CreateFileA maps the
 * name, opens the descriptor and puts a FileObject into the HandleTable; the later calls look it
 * up by handle and work on its descriptor. The standard handles are the same kind of object,
 * except that output and error convert their text. Failures are reported through SetLastError,
 * with errno translated by FileErrors.
 */
#include "platform/api/Kernel.h"
#include "platform/kernel/CodePage.h"
#include "platform/kernel/FileErrors.h"
#include "platform/kernel/FileObject.h"
#include "platform/kernel/PathMapping.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::CodePage;
using platform::FileErrors;
using platform::FileObject;
using platform::HandleTable;
using platform::PathMapping;

namespace {

// The POSIX path of a platform path whose final part is matched as the platform does.
std::string resolvedPath(LPCSTR fileName) { return PathMapping::matchFinalPart(PathMapping::toPosix(fileName)); }

// ReadFile and WriteFile take the same arguments and refuse the same ones. The count of bytes done
// starts at 0; the file to transfer with, or null with the error set.
std::shared_ptr<FileObject> transferTarget(HANDLE file, LPCVOID buffer, DWORD count, LPDWORD done,
                                           LPOVERLAPPED overlapped) {
  // Cleared before any check, so that a refused or failed transfer reports 0 bytes.
  if (done != nullptr) {
    *done = 0;
  }
  auto object = HandleTable::instance().findAs<FileObject>(file);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Overlapped transfers are refused. A null buffer is accepted only when there is nothing to
  // transfer.
  if (overlapped != nullptr || (buffer == nullptr && count > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return object;
}

} // namespace

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD /*shareMode*/, LPSECURITY_ATTRIBUTES /*security*/,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
  if (fileName == nullptr || fileName[0] == '\0') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (templateFile != nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  int flags = O_CLOEXEC;
  bool reading = (desiredAccess & GENERIC_READ) != 0;
  bool writing = (desiredAccess & GENERIC_WRITE) != 0;
  // Without either access right the file is opened for reading, as a POSIX descriptor needs some
  // mode; desiredAccess 0 gives O_RDONLY.
  flags |= reading && writing ? O_RDWR : writing ? O_WRONLY : O_RDONLY;
  bool reportExisting = false;
  switch (creationDisposition) {
  case CREATE_NEW:
    // O_EXCL makes the check and the creation one step: an existing file fails with EEXIST, which
    // becomes ERROR_FILE_EXISTS.
    flags |= O_CREAT | O_EXCL;
    break;
  case CREATE_ALWAYS:
    flags |= O_CREAT | O_TRUNC;
    reportExisting = true;
    break;
  case OPEN_EXISTING:
    break;
  case OPEN_ALWAYS:
    flags |= O_CREAT;
    reportExisting = true;
    break;
  case TRUNCATE_EXISTING:
    // Truncating changes the file, so it is refused without GENERIC_WRITE before anything is
    // opened.
    if (!writing) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
    }
    flags |= O_TRUNC;
    break;
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string path = resolvedPath(fileName);
  // Wildcards name a search, never a file, so no file can be made with one in its name.
  if (PathMapping::finalPartOf(path).find_first_of("*?") != std::string::npos) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  struct stat status;
  // Has to be asked before open, which does not tell whether O_CREAT made the file or found it.
  bool existed = stat(path.c_str(), &status) == 0;
  // Matters only when open creates the file, and the process's umask still takes bits away from
  // it.
  mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  int descriptor;
  // Not blocking, so that opening a pipe without a writer returns at once and can be refused below.
  do {
    descriptor = open(path.c_str(), flags | O_NONBLOCK, mode);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    int error = errno;
    // ENOENT can mean that the file or a folder on the way to it is missing, so PathMapping picks
    // the error for it.
    SetLastError(error == ENOENT ? PathMapping::missingEntryError(path) : FileErrors::fromErrno(error));
    return INVALID_HANDLE_VALUE;
  }
  // Only files open: a folder, and the entries the platform's file system has no counterpart for
  // (pipes, sockets, devices such as an endless /dev/zero), are refused as a folder is.
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(descriptor);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = HandleTable::instance().add(std::make_shared<FileObject>(descriptor, true, FileObject::Text::Bytes));
  // The last error is set on success too: CREATE_ALWAYS and OPEN_ALWAYS return a valid handle with
  // ERROR_ALREADY_EXISTS when the file was there before. The handle, not the last error, tells
  // success.
  SetLastError(reportExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

DWORD GetFileAttributesA(LPCSTR fileName) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_FILE_ATTRIBUTES;
  }
  std::string path = resolvedPath(fileName);
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    int error = errno;
    // A symbolic link whose target cannot be reached fails stat but is still an entry in its
    // folder, so it counts as an existing, normal file.
    if (lstat(path.c_str(), &status) == 0) {
      return FILE_ATTRIBUTE_NORMAL;
    }
    SetLastError(error == ENOENT ? PathMapping::missingEntryError(path) : FileErrors::fromErrno(error));
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD attributes = 0;
  if (S_ISDIR(status.st_mode)) {
    attributes |= FILE_ATTRIBUTE_DIRECTORY;
  }
  // Looks at the owner's write bit alone, not at whether this process may write the file.
  if ((status.st_mode & S_IWUSR) == 0) {
    attributes |= FILE_ATTRIBUTE_READONLY;
  }
  if (PathMapping::finalPartOf(path).starts_with('.')) {
    attributes |= FILE_ATTRIBUTE_HIDDEN;
  }
  // FILE_ATTRIBUTE_NORMAL stands only by itself, when no other attribute applies.
  return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  auto object = transferTarget(file, buffer, toRead, read, overlapped);
  if (!object) {
    return FALSE;
  }
  ssize_t count;
  do {
    // One read is enough: it may return fewer bytes than asked, and at the end of the file it
    // returns 0, which is a success with a count of 0. Only an interrupted call is repeated.
    count = ::read(object->descriptor(), buffer, toRead);
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    SetLastError(FileErrors::readFault(errno));
    return FALSE;
  }
  if (read != nullptr) {
    *read = static_cast<DWORD>(count);
  }
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped) {
  auto object = transferTarget(file, buffer, toWrite, written, overlapped);
  if (!object) {
    return FALSE;
  }
  DWORD error = object->write(static_cast<const char*>(buffer), toWrite);
  // A write that fails partway leaves the count at 0, even if some bytes have already gone out.
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  // Counts the caller's bytes, not those put out. Two CP932 bytes that become three in UTF-8 count
  // as 2, and a lead byte held back for the next write counts as written.
  if (written != nullptr) {
    *written = toWrite;
  }
  return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  auto object = HandleTable::instance().findAs<FileObject>(file);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  struct stat status;
  if (fstat(object->descriptor(), &status) != 0) {
    SetLastError(FileErrors::readFault(errno));
    return INVALID_FILE_SIZE;
  }
  // Split into two halves of 32 bits: a size of 0x100000005 gives 1 in sizeHigh and returns 5.
  auto size = static_cast<unsigned long long>(status.st_size);
  if (sizeHigh != nullptr) {
    *sizeHigh = static_cast<DWORD>(size >> 32);
  }
  // A size whose low part reads as INVALID_FILE_SIZE is told apart by ERROR_SUCCESS.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size & 0xFFFFFFFF);
}

HANDLE GetStdHandle(DWORD which) {
  struct StandardHandles {
    HANDLE input;
    HANDLE output;
    HANDLE error;
  };
  // Made once, at the first call, so each later call returns the same handles. Input stays raw
  // bytes.
  static const StandardHandles handles{
      HandleTable::instance().add(std::make_shared<FileObject>(0, false, FileObject::Text::Bytes)),
      HandleTable::instance().add(std::make_shared<FileObject>(1, false, FileObject::Text::Cp932ToUtf8)),
      HandleTable::instance().add(std::make_shared<FileObject>(2, false, FileObject::Text::Cp932ToUtf8)),
  };
  switch (which) {
  case STD_INPUT_HANDLE:
    return handles.input;
  case STD_OUTPUT_HANDLE:
    return handles.output;
  case STD_ERROR_HANDLE:
    return handles.error;
  default:
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_HANDLE_VALUE;
  }
}

// The width of the terminal behind a handle: 0 when it is not a terminal or not a file handle, and
// 80 when the terminal does not give its width.
DWORD PlatformTerminalColumns(HANDLE file) {
  auto object = HandleTable::instance().findAs<FileObject>(file);
  if (!object || isatty(object->descriptor()) != 1) {
    return 0;
  }
  winsize size{};
  if (ioctl(object->descriptor(), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
    return 80;
  }
  return size.ws_col;
}

// Chooses the character set for later writes to standard output or error, each on its own. A null
// charset takes the locale's.
BOOL PlatformSetOutputCharset(DWORD standardHandle, LPCSTR charset) {
  if (standardHandle != STD_OUTPUT_HANDLE && standardHandle != STD_ERROR_HANDLE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::string chosen = charset != nullptr ? charset : PlatformLocaleCharset();
  // A plain-ASCII locale (C, POSIX) would turn every Japanese character into '?'.
  if (charset == nullptr && (chosen == "ANSI_X3.4-1968" || chosen == "ASCII" || chosen.empty())) {
    chosen = "UTF-8";
  }
  // Checked before the object is touched, so an unknown name leaves the current character set in
  // place.
  if (!CodePage::isKnown(chosen.c_str())) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto object = HandleTable::instance().findAs<FileObject>(GetStdHandle(standardHandle));
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object->setCharset(chosen);
  return TRUE;
}
