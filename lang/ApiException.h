#pragma once
// A failed window-manager or thread call: no message at all (null; code that prints messages
// must accept it) and the calling thread's GetLastError, read when the exception is made.

#include "lang/Exception.h"

namespace tamsa {

class ApiException : public Exception {
public:
  ApiException();
};

} // namespace tamsa
