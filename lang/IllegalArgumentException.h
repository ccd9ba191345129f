#pragma once
// An argument the operation does not accept, such as an unknown layout constraint.

#include "lang/Exception.h"

namespace tamsa {

class IllegalArgumentException : public Exception {
public:
  explicit IllegalArgumentException(const char* message) : Exception(message) {}
};

} // namespace tamsa
