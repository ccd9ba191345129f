#pragma once
// An input or output operation cut short by an interruption: a socket wait or a name lookup that
// the thread's socket interrupt ended. Handlers for it come before their IOException handlers,
// which would also catch it.

#include "lang/IOException.h"

namespace tamsa {

class InterruptedIOException : public IOException {
public:
  explicit InterruptedIOException(const char* message) : IOException(message) {}
};

} // namespace tamsa
