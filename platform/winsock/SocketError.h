#pragma once
// The platform's socket error numbers (WSAE...) for the system's errno values.

namespace platform {

class SocketError {
public:
  static int fromErrno(int errorNumber);
};

} // namespace platform
