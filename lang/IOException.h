#pragma once
// A failed file or socket operation: either the calling thread's last system error, read when the
// exception is made (so it is made right after the failing call), or a message of its own.

#include "lang/Exception.h"

namespace tamsa {

class IOException : public Exception {
public:
  // The empty message and the calling thread's GetLastError.
  IOException();
  explicit IOException(const char* message) : Exception(message) {}

protected:
  IOException(const char* message, int code) : Exception(message, code) {}
};

} // namespace tamsa
