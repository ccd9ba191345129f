#pragma once
// An unbuffered byte sink with an explicit open and close (a file, a socket's sending side).
// Used by one thread at a time. Failures are raised as exceptions.

#include "lang/Interface.h"

namespace tamsa {

class RawOutputStream : public Interface {
public:
  virtual void open() = 0;
  virtual int getMaxBufferSize() = 0;
  virtual int getMinBufferSize() = 0;
  // Writes count bytes from buffer + offset and returns the number written.
  virtual int write(const char* buffer, int offset, int count) = 0;
  virtual void close() = 0;
};

} // namespace tamsa
