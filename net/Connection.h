#pragma once
// A two-way byte connection that hands out buffered streams over itself (a Socket).

#include "io/InputStream.h"
#include "lang/Interface.h"
#include "net/OutputStream.h"

namespace tamsa {

class Connection : public Interface {
public:
  // A new stream owned by the caller; closing it closes the connection.
  virtual InputStream* getInputStream() = 0;
  // A new stream owned by the caller; closing it flushes it and shuts the connection down.
  virtual OutputStream* getOutputStream() = 0;
};

} // namespace tamsa
