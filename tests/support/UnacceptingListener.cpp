#include "tests/support/UnacceptingListener.h"

#include "tests/support/LoopbackServer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace support {

UnacceptingListener::UnacceptingListener() : m_descriptor(listenOn("127.0.0.1", 0, 0)) {
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (m_descriptor >= 0 && getsockname(m_descriptor, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
    m_port = ntohs(bound.sin_port);
  }
}

UnacceptingListener::~UnacceptingListener() {
  if (m_descriptor >= 0) {
    close(m_descriptor);
  }
}

} // namespace support
