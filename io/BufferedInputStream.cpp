/*
 * Serves reads from a block of memory, refilled from the raw source once the unread bytes between
 * m_pos and m_filled run out. The bulk read copies from at most one refill; readFully repeats it
 * until the count is met, while skip moves m_pos without copying. After close, refill fails for
 * lack of a source.
 */
#include "io/BufferedInputStream.h"

#include "lang/Allocator.h"

#include <cstring>

namespace tamsa {

namespace {

int openAndSize(RawInputStream* source, int requestedSize) {
  source->open();
  // The minimum is applied last and so wins over the maximum. With limits 1 and 32768, a request
  // of 100000 gives 32768 and a request of 0 gives 1.
  int size = requestedSize < source->getMaxBufferSize() ? requestedSize : source->getMaxBufferSize();
  int minimum = source->getMinBufferSize();
  size = size > minimum ? size : minimum;
  return size > 0 ? size : 1;
}

} // namespace

BufferedInputStream::BufferedInputStream(RawInputStream* source, int requestedSize)
    : m_source(source), m_buffer(static_cast<char*>(Allocator::allocate(openAndSize(source, requestedSize)))) {}

BufferedInputStream::~BufferedInputStream() { Allocator::release(m_buffer); }

int BufferedInputStream::getBufferSize() const { return Allocator::sizeOf(m_buffer); }

bool BufferedInputStream::refill() {
  m_pos = 0;
  m_filled = 0;
  if (m_source == nullptr) {
    return false;
  }
  int count = m_source->read(m_buffer, 0, getBufferSize());
  m_filled = count > 0 ? count : 0;
  return m_filled > 0;
}

int BufferedInputStream::read() {
  if (m_pos >= m_filled) {
    refill();
    if (m_pos >= m_filled) {
      return -1;
    }
  }
  // Without the cast, byte 0xFF would come out as -1, the end mark, where char is signed.
  return static_cast<unsigned char>(m_buffer[m_pos++]);
}

int BufferedInputStream::read(char* buffer, int offset, int count) {
  int avail = m_filled - m_pos;
  if (avail == 0) {
    if (!refill()) {
      m_eof = true;
      return -1;
    }
    avail = m_filled;
  }
  int n = count < avail ? count : avail;
  if (n <= 0) {
    return 0;
  }
  std::memcpy(buffer + offset, m_buffer + m_pos, n);
  m_pos += n;
  return n;
}

int BufferedInputStream::read(char* bytes) { return read(bytes, 0, Allocator::sizeOf(bytes)); }

int BufferedInputStream::readFully(char* buffer, int offset, int count) {
  if (m_eof) {
    return -1;
  }
  int obtained = 0;
  while (obtained < count) {
    int n = read(buffer, offset + obtained, count - obtained);
    if (n == -1) {
      // Bytes already copied are reported first: 10 asked with 6 left returns 6, and the next call
      // returns -1 through m_eof.
      return obtained > 0 ? obtained : -1;
    }
    obtained += n;
  }
  return count > 0 ? count : 0;
}

int BufferedInputStream::readFully(char* bytes) { return readFully(bytes, 0, Allocator::sizeOf(bytes)); }

int BufferedInputStream::available() { return m_eof ? 0 : m_filled - m_pos; }

int BufferedInputStream::skip(int count) {
  if (m_eof) {
    return -1;
  }
  int skipped = 0;
  while (skipped < count) {
    if (m_pos >= m_filled && !refill()) {
      return skipped > 0 ? skipped : -1;
    }
    int step = count - skipped < m_filled - m_pos ? count - skipped : m_filled - m_pos;
    m_pos += step;
    skipped += step;
  }
  return count > 0 ? count : 0;
}

void BufferedInputStream::close() {
  if (m_source != nullptr) {
    RawInputStream* source = m_source;
    // Cleared before the source is called, so a second close does nothing even when the first one
    // threw.
    m_source = nullptr;
    m_filled = 0;
    m_pos = 0;
    m_eof = true;
    source->close();
  }
}

} // namespace tamsa
