#pragma once
// A failed socket-library call: the empty message and the calling thread's WSAGetLastError, read
// when the exception is made. Code 10022 marks a host name that cannot be resolved.

#include "lang/IOException.h"

namespace tamsa {

class WsaIOException : public IOException {
public:
  WsaIOException();
};

} // namespace tamsa
