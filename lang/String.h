#pragma once
// A byte string: a run of bytes of any value followed by one zero byte, so that getBytes can go
// straight to any call that takes C text. It knows no encoding; positions, lengths and
// comparisons count bytes. Every operation that yields a String returns a new heap object owned
// by the caller; the receiver never changes (only StringBuffer's insert changes its text).
// Strings take no lock: a String being built belongs to one thread, finished ones are only read.

#include "lang/UseCounted.h"

namespace tamsa {

class String : public UseCounted {
public:
  // Empty text in a 1-byte block.
  String();
  // A copy of the C text up to its zero byte, in a block of exactly length + 1 bytes (null gives
  // the empty text).
  String(const char* text);
  String(const String& other);
  // count bytes found at bytes + offset, in a block of exactly count + 1 bytes.
  String(const char* bytes, int offset, int count);
  // Empty text in a block of capacity bytes (a capacity below 1 gives 1).
  explicit String(int capacity);
  String& operator=(const String&) = delete;
  ~String() override;

  int length() const { return m_length; }
  // The size of the byte block, at least length + 1.
  int capacity() const;
  // The byte at index, or the zero byte outside 0 <= index < length.
  char charAt(int index) const;
  // The zero-terminated bytes, valid while the String lives and is not changed.
  const char* getBytes() const { return m_buffer; }

  bool equals(const char* bytes, int count) const;
  bool startsWith(const char* bytes, int count) const;
  int indexOf(char c) const;
  int indexOf(char c, int from) const;
  int indexOf(const char* bytes, int from, int count) const;

  // The bytes at begin to end - 1; positions outside 0 <= begin <= end <= length are pulled
  // inside that range.
  String* substring(int begin, int end) const;
  String* replace(char from, char to) const;

protected:
  char* m_buffer;
  int m_length;

private:
  void assign(const char* bytes, int offset, int count);
};

} // namespace tamsa
