/*
 * Keeps each text in a block of its own and reads it by byte position. The copying constructors go
 * through assign, while the capacity constructor leaves spare room to be filled later. m_length
 * decides where the text ends, so zero bytes may occur inside it.
 */
#include "lang/String.h"

#include "lang/Allocator.h"

#include <cstring>

namespace tamsa {

String::String() { assign("", 0, 0); }

String::String(const char* text) { assign(text, 0, text == nullptr ? 0 : static_cast<int>(std::strlen(text))); }

// Takes the length from other instead of measuring it, so inner zero bytes are kept; spare room in
// other's block is not carried over.
String::String(const String& other) : UseCounted(other) { assign(other.m_buffer, 0, other.m_length); }

String::String(const char* bytes, int offset, int count) { assign(bytes, offset, count < 0 ? 0 : count); }

String::String(int capacity) {
  m_buffer = static_cast<char*>(Allocator::allocate(capacity < 1 ? 1 : capacity));
  m_buffer[0] = '\0';
  m_length = 0;
}

String::~String() { Allocator::release(m_buffer); }

// For constructors only: it overwrites m_buffer without releasing an earlier block.
void String::assign(const char* bytes, int offset, int count) {
  m_buffer = static_cast<char*>(Allocator::allocate(static_cast<std::size_t>(count) + 1));
  // With count 0 the source is not touched, which lets a null text through.
  if (count > 0) {
    std::memcpy(m_buffer, bytes + offset, count);
  }
  m_buffer[count] = '\0';
  m_length = count;
}

int String::capacity() const { return Allocator::sizeOf(m_buffer); }

char String::charAt(int index) const {
  if (index < 0 || index >= m_length) {
    return '\0';
  }
  return m_buffer[index];
}

bool String::equals(const char* bytes, int count) const {
  if (count != m_length) {
    return false;
  }
  for (int i = 0; i < count; ++i) {
    if (charAt(i) != bytes[i]) {
      return false;
    }
  }
  return true;
}

bool String::startsWith(const char* bytes, int count) const {
  if (count > m_length) {
    return false;
  }
  // A negative count would turn into a huge size in memcmp.
  if (count <= 0) {
    return true;
  }
  return std::memcmp(m_buffer, bytes, count) == 0;
}

int String::indexOf(char c) const { return indexOf(c, 0); }

int String::indexOf(char c, int from) const {
  for (int p = from < 0 ? 0 : from; p < m_length; ++p) {
    if (charAt(p) == c) {
      return p;
    }
  }
  return -1;
}

int String::indexOf(const char* bytes, int from, int count) const {
  if (count < 0) {
    return -1;
  }
  if (from < 0) {
    from = 0;
  }
  // When count is greater than m_length the right side is negative, so this returns too.
  if (from > m_length - count) {
    return -1;
  }
  for (int p = from; p <= m_length - count; ++p) {
    // An empty run matches at from itself, even when from equals the length.
    if (count == 0 || std::memcmp(m_buffer + p, bytes, count) == 0) {
      return p;
    }
  }
  return -1;
}

String* String::substring(int begin, int end) const {
  if (begin < 0) {
    begin = 0;
  }
  if (begin > m_length) {
    begin = m_length;
  }
  // begin is settled first because end is measured against it: with length 5, substring(7, 9)
  // becomes 5 to 5, the empty text.
  if (end < begin) {
    end = begin;
  }
  if (end > m_length) {
    end = m_length;
  }
  return new String(m_buffer, begin, end - begin);
}

String* String::replace(char from, char to) const {
  auto* copy = new String(*this);
  for (int i = 0; i < copy->m_length; ++i) {
    if (copy->m_buffer[i] == from) {
      copy->m_buffer[i] = to;
    }
  }
  return copy;
}

} // namespace tamsa
