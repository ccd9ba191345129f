#include "io/File.h"

#include "lang/Allocator.h"
#include "lang/IOException.h"
#include "lang/StringBuffer.h"
#include "platform/api/Kernel.h"

#include <memory>

namespace tamsa {

namespace {

// The full path of name with its final part as the file system stores it; the name itself when
// the system cannot make a full path of it, so that the failure surfaces at open.
String* resolvePath(const char* name) {
  std::unique_ptr<String> replaced;
  {
    StringBuffer buffer(name);
    replaced.reset(buffer.replace('/', '\\'));
  }
  char fixed[MAX_PATH];
  char* filePart = nullptr;
  DWORD length = GetFullPathNameA(replaced->getBytes(), MAX_PATH, fixed, &filePart);
  char* full = fixed;
  std::unique_ptr<char, void (*)(void*)> larger(nullptr, Allocator::release);
  if (length >= MAX_PATH) {
    // Paths of this system may be longer than the platform's 260 bytes: ask again with room.
    larger.reset(static_cast<char*>(Allocator::allocate(length)));
    DWORD needed = length;
    length = GetFullPathNameA(replaced->getBytes(), needed, larger.get(), &filePart);
    if (length >= needed) {
      length = 0;
    }
    full = larger.get();
  }
  if (length == 0) {
    return new String(*replaced);
  }
  replaced.reset();
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(full, &found);
  if (search == INVALID_HANDLE_VALUE || filePart == nullptr) {
    if (search != INVALID_HANDLE_VALUE) {
      FindClose(search);
    }
    return new String(full);
  }
  FindClose(search);
  auto path = std::make_unique<StringBuffer>(1);
  int directoryLength = static_cast<int>(filePart - full);
  path->insert(0, full, directoryLength);
  int nameLength = 0;
  while (nameLength < static_cast<int>(MAX_PATH) && found.cFileName[nameLength] != '\0') {
    ++nameLength;
  }
  path->insert(path->length(), found.cFileName, nameLength);
  return path.release();
}

} // namespace

File::File(const char* name) : m_path(resolvePath(name)), m_handle(nullptr) {}

File::~File() {
  // A destructor cannot raise: a failure to close is dropped here.
  if (m_handle != nullptr) {
    CloseHandle(m_handle);
  }
  delete m_path;
}

void File::openInput() {
  closeHandle();
  HANDLE handle = CreateFileA(m_path->getBytes(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw new IOException();
  }
  m_handle = handle;
}

void File::openOutput() {
  closeHandle();
  HANDLE handle =
      CreateFileA(m_path->getBytes(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw new IOException();
  }
  m_handle = handle;
}

int File::read(char* buffer, int offset, int count) {
  DWORD read = 0;
  if (!ReadFile(m_handle, buffer + offset, static_cast<DWORD>(count < 0 ? 0 : count), &read, nullptr)) {
    throw new IOException();
  }
  return static_cast<int>(read);
}

int File::write(const char* buffer, int offset, int count) {
  DWORD written = 0;
  if (!WriteFile(m_handle, buffer + offset, static_cast<DWORD>(count < 0 ? 0 : count), &written, nullptr)) {
    throw new IOException();
  }
  return static_cast<int>(written);
}

void File::closeHandle() {
  if (m_handle == nullptr) {
    return;
  }
  HANDLE handle = m_handle;
  m_handle = nullptr;
  if (!CloseHandle(handle)) {
    throw new IOException();
  }
}

} // namespace tamsa
