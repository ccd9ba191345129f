#pragma once
// Raised by a wait when the calling thread's interrupt event is signalled: the empty message and
// code 0.

#include "lang/Exception.h"

namespace tamsa {

class InterruptedException : public Exception {
public:
  InterruptedException() : Exception("", 0) {}
};

} // namespace tamsa
