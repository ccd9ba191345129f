#pragma once
// A kernel object over one POSIX file descriptor: the files CreateFileA opens and the three
// standard handles. Standard output and error take CP932 text and write it as UTF-8, or in the
// character set chosen with setCharset.

#include "platform/kernel/HandleTable.h"

#include <mutex>
#include <string>

namespace platform {

class FileObject : public KernelObject {
public:
  enum class Text { Bytes, Cp932ToUtf8 };

  FileObject(int descriptor, bool ownsDescriptor, Text text);
  ~FileObject() override;
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;

  int descriptor() const { return m_descriptor; }
  // The platform's error number on failure, else ERROR_SUCCESS with every byte written.
  DWORD write(const char* bytes, size_t count);
  // The character set (iconv's name) the CP932 text of a Cp932ToUtf8 object is written in.
  void setCharset(std::string charset);

private:
  DWORD writeAll(const char* bytes, size_t count);

  int m_descriptor;
  bool m_ownsDescriptor;
  Text m_text;
  // A CP932 lead byte that ended the previous write, waiting for its trail byte.
  std::mutex m_pendingMutex;
  std::string m_pendingLead;
  std::string m_charset = "UTF-8";
};

} // namespace platform
