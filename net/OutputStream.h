#pragma once
// A buffered byte sink, the counterpart of InputStream. Used by one thread at a time. A "bytes"
// argument is a block of the library Allocator: its recorded size is the count.

#include "lang/Interface.h"

namespace tamsa {

class OutputStream : public Interface {
public:
  // Writes what is pending and closes the sink.
  virtual void close() = 0;
  // Writes what is pending.
  virtual void flush() = 0;
  virtual void write(const char* bytes) = 0;
  virtual void write(const char* buffer, int offset, int count) = 0;
  virtual void write(int byte) = 0;
};

} // namespace tamsa
