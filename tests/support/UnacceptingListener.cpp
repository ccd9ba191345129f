#include "tests/support/UnacceptingListener.h"

#include "tests/support/LoopbackServer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace support {

UnacceptingListener::UnacceptingListener(const char* address) : m_descriptor(listenOn(address, 0, 0)) {
  sockaddr_in6 bound{}; // room for either family; the port is at the same place in both
  socklen_t length = sizeof bound;
  if (m_descriptor >= 0 && getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
    m_port = ntohs(bound.sin6_port);
  }
}

UnacceptingListener::~UnacceptingListener() {
  if (m_descriptor >= 0) {
    close(m_descriptor);
  }
}

} // namespace support
