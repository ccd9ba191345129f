#pragma once
// Text that is not a number where one is expected ("number format").

#include "lang/Exception.h"

namespace tamsa {

class NumberFormatException : public Exception {
public:
  explicit NumberFormatException(const char* message) : Exception(message) {}
};

} // namespace tamsa
