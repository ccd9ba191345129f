#pragma once
// A request to end the program from anywhere below its entry, which returns -1 for it. The
// library raises none; the entry's handler for it comes before its Exception handler, which
// would also catch it.

#include "lang/Exception.h"

namespace tamsa {

class TerminateException : public Exception {
public:
  explicit TerminateException(const char* message) : Exception(message) {}
};

} // namespace tamsa
