/*
 * Inserts bytes either by shifting the tail inside the present block or by putting head, new bytes
 * and tail together in a larger one. Neither way moves the closing zero byte; it is written anew
 * at the new length.
 */
#include "lang/StringBuffer.h"

#include "lang/Allocator.h"

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

namespace tamsa {

namespace {

int clampIndex(int index, int length) {
  if (index < 0) {
    return 0;
  }
  return index > length ? length : index;
}

} // namespace

void StringBuffer::insert(int index, char c) {
  index = clampIndex(index, m_length);
  int newLength = m_length + 1;
  // The block must also hold the zero byte: 8 bytes are full with 7 bytes of text, and inserting
  // one more makes a block of 2 * 8 + 1 = 17.
  if (capacity() > newLength) {
    std::memmove(m_buffer + index + 1, m_buffer + index, m_length - index);
    m_buffer[index] = c;
  } else {
    auto* grown = static_cast<char*>(Allocator::allocate(2 * static_cast<std::size_t>(newLength) + 1));
    std::memcpy(grown, m_buffer, index);
    grown[index] = c;
    std::memcpy(grown + index + 1, m_buffer + index, m_length - index);
    Allocator::release(m_buffer);
    m_buffer = grown;
  }
  m_buffer[newLength] = '\0';
  m_length = newLength;
}

void StringBuffer::insert(int index, const char* bytes, int count) {
  if (count <= 0) {
    return;
  }
  // Compared by subtraction, since m_length + count could itself overflow.
  if (count > INT_MAX - m_length) {
    throw std::bad_alloc();
  }
  index = clampIndex(index, m_length);
  int newLength = m_length + count;
  if (capacity() - 1 >= newLength) {
    // Bytes taken from this buffer's own block would be moved by the shift below: copy them first.
    std::unique_ptr<char[]> ownBytes;
    // std::less orders pointers into different blocks, which the plain < operator does not
    // promise.
    std::less<const char*> before;
    if (!before(bytes, m_buffer) && before(bytes, m_buffer + capacity())) {
      ownBytes = std::make_unique<char[]>(count);
      std::memcpy(ownBytes.get(), bytes, count);
      bytes = ownBytes.get();
    }
    std::memmove(m_buffer + index + count, m_buffer + index, m_length - index);
    std::memcpy(m_buffer + index, bytes, count);
  } else {
    auto* grown = static_cast<char*>(Allocator::allocate(static_cast<std::size_t>(newLength) + 1));
    std::memcpy(grown, m_buffer, index);
    std::memcpy(grown + index, bytes, count);
    std::memcpy(grown + index + count, m_buffer + index, m_length - index);
    // Released only after the copies, since bytes may point into the old block too.
    Allocator::release(m_buffer);
    m_buffer = grown;
  }
  m_buffer[newLength] = '\0';
  m_length = newLength;
}

} // namespace tamsa
