/*
 * Collects bytes in one block and hands them to the target in drain. m_pending counts the bytes
 * waiting at the start of the block and m_free the room behind them, so the two change together. A
 * write that uses up the room drains before it returns.
 */
#include "net/BufferedOutputStream.h"

#include "lang/Messages.h"

#include "lang/Allocator.h"
#include "lang/IOException.h"

#include <algorithm>
#include <cstring>

namespace tamsa {

namespace {

// Opens the target before asking for its limits. The smallest size is applied last: a request of
// 100 with limits 512 and 4096 gives 512.
int openAndSize(RawOutputStream* target, int requestedSize) {
  target->open();
  return std::max(std::min(requestedSize, target->getMaxBufferSize()), target->getMinBufferSize());
}

} // namespace

// m_free is read from m_buffer, so m_buffer must stay declared before it.
BufferedOutputStream::BufferedOutputStream(RawOutputStream* target, int requestedSize)
    : m_target(target), m_buffer(static_cast<char*>(Allocator::allocate(openAndSize(target, requestedSize)))),
      m_free(Allocator::sizeOf(m_buffer)) {}

BufferedOutputStream::~BufferedOutputStream() { Allocator::release(m_buffer); }

int BufferedOutputStream::getBufferSize() const { return Allocator::sizeOf(m_buffer); }

void BufferedOutputStream::write(int byte) {
  m_buffer[m_pending++] = static_cast<char>(byte);
  if (--m_free == 0) {
    drain();
  }
}

void BufferedOutputStream::write(const char* buffer, int offset, int count) {
  while (count > 0) {
    // Strictly less: a run that exactly fills the buffer goes on below and is drained at once.
    if (count < m_free) {
      std::memcpy(m_buffer + m_pending, buffer + offset, static_cast<std::size_t>(count));
      m_pending += count;
      m_free -= count;
      return;
    }
    int copied = m_free;
    std::memcpy(m_buffer + m_pending, buffer + offset, static_cast<std::size_t>(copied));
    m_pending += copied;
    m_free = 0;
    drain();
    offset += copied;
    count -= copied;
  }
}

// The count is the size of the allocated block, so bytes must be the start of a block from
// Allocator.
void BufferedOutputStream::write(const char* bytes) { write(bytes, 0, Allocator::sizeOf(bytes)); }

void BufferedOutputStream::flush() {
  if (m_pending > 0) {
    drain();
  }
}

void BufferedOutputStream::close() {
  if (m_target != nullptr) {
    // If this throws "can't store", m_target stays set, and another close finds nothing pending
    // and closes the target.
    flush();
    m_target->close();
    m_target = nullptr;
  }
}

void BufferedOutputStream::drain() {
  int start = 0;
  while (m_pending > 0) {
    // After close there is no target: the pending bytes cannot be stored anywhere.
    int written = m_target != nullptr ? m_target->write(m_buffer, start, m_pending) : 0;
    if (written <= 0) {
      m_pending = 0;
      m_free = getBufferSize();
      throw new IOException(toTranslate("can't store"));
    }
    // The target may take only part: of 10 bytes with 6 written, the next round offers 4 from
    // start 6.
    m_pending -= written;
    start += written;
  }
  m_free = getBufferSize();
}

} // namespace tamsa
