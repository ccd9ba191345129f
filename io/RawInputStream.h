#pragma once
// An unbuffered byte source with an explicit open and close (a file, a socket's receiving side).
// Used by one thread at a time. Failures are raised as exceptions (IOException, WsaIOException).

#include "lang/Interface.h"

namespace tamsa {

class RawInputStream : public Interface {
public:
  // Acquires the underlying resource; a source that is ready already does nothing.
  virtual void open() = 0;
  // The largest buffer worth using in front of this source.
  virtual int getMaxBufferSize() = 0;
  // The smallest buffer allowed in front of it.
  virtual int getMinBufferSize() = 0;
  // Places at most count bytes at buffer + offset and returns how many; 0 at the end of the source.
  virtual int read(char* buffer, int offset, int count) = 0;
  // Releases the underlying resource.
  virtual void close() = 0;
};

} // namespace tamsa
