/*
 * Writes bytes to a descriptor, either untouched or converted from CP932. Converted text goes
 * through write, which holds back a split character, and then through writeAll, which retries
 * until everything is out.
 */
#include "platform/kernel/FileObject.h"

#include "platform/kernel/CodePage.h"
#include "platform/kernel/FileErrors.h"

#include <cerrno>
#include <unistd.h>

namespace platform {

FileObject::FileObject(int descriptor, bool ownsDescriptor, Text text)
    : m_descriptor(descriptor), m_ownsDescriptor(ownsDescriptor), m_text(text) {}

FileObject::~FileObject() {
  // The standard handles are made without ownership, so descriptors 0 to 2 stay open.
  if (m_ownsDescriptor) {
    close(m_descriptor);
  }
}

DWORD FileObject::write(const char* bytes, size_t count) {
  if (m_text == Text::Bytes) {
    return writeAll(bytes, count);
  }
  // Held until the output is written, so converted writes from several threads do not mix.
  std::lock_guard guard(m_pendingMutex);
  std::string text = m_pendingLead;
  text.append(bytes, count);
  m_pendingLead.clear();
  size_t complete = 0;
  while (complete < text.size()) {
    // Walks whole characters, since a trail byte can look like a lead byte. Writing 0x82 and then
    // 0xA0 outputs nothing first, then the one character 0x82A0.
    if (CodePage::isLeadByte(static_cast<unsigned char>(text[complete]))) {
      if (complete + 1 == text.size()) {
        m_pendingLead = text.substr(complete);
        text.resize(complete);
        break;
      }
      complete += 2;
    } else {
      ++complete;
    }
  }
  if (m_charset == "CP932") {
    return writeAll(text.data(), text.size());
  }
  std::string converted =
      m_charset == "UTF-8" ? CodePage::toUtf8(text) : CodePage::encode(CodePage::toUtf32(text), m_charset.c_str());
  return writeAll(converted.data(), converted.size());
}

void FileObject::setCharset(std::string charset) {
  std::lock_guard guard(m_pendingMutex);
  m_charset = std::move(charset);
}

DWORD FileObject::writeAll(const char* bytes, size_t count) {
  while (count > 0) {
    // May take fewer bytes than asked, so the loop goes on with the rest.
    ssize_t written = ::write(m_descriptor, bytes, count);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return FileErrors::writeFault(errno);
    }
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return ERROR_SUCCESS;
}

} // namespace platform
