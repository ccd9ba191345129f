#pragma once
// A buffered byte source. Used by one thread at a time; failures of the source pass through as
// the source's exceptions. A "bytes" argument is a block of the library Allocator: its recorded
// size is the count.

#include "lang/Interface.h"

namespace tamsa {

class InputStream : public Interface {
public:
  virtual void close() = 0;
  // Reads until count bytes are there or the source ends: count, the number obtained before the
  // end, or -1 when the end came first (or had been met already).
  virtual int readFully(char* buffer, int offset, int count) = 0;
  virtual int readFully(char* bytes) = 0;
  // The next byte as 0 to 255, or -1 at the end.
  virtual int read() = 0;
  // Bytes that can be had without asking the source.
  virtual int available() = 0;
  // One transfer: at most count bytes, from the buffer or one refill; -1 at the end.
  virtual int read(char* buffer, int offset, int count) = 0;
  virtual int read(char* bytes) = 0;
  // Discards count bytes: count, the number discarded before the end, or -1 when none were.
  virtual int skip(int count) = 0;
};

} // namespace tamsa
