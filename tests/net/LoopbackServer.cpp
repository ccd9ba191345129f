#include "tests/net/LoopbackServer.h"

#include "tools/icmp-responder/ResponderProcess.h"

#include <chrono>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fixture {

namespace {

int listenOnLoopback(int backlog, int& port) {
  int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int on = 1;
  setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (descriptor < 0 || bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(descriptor, backlog) != 0 || getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port = ntohs(address.sin_port);
  return descriptor;
}

} // namespace

bool privateNetwork() { return inPrivateNetworkNamespace(); }

UnacceptingListener::UnacceptingListener() { m_descriptor = listenOnLoopback(0, m_port); }

UnacceptingListener::~UnacceptingListener() { close(m_descriptor); }

LoopbackServer::LoopbackServer(ServerBehaviour behaviour, int port) : m_behaviour(std::move(behaviour)), m_port(port) {
  m_listener = listenOnLoopback(16, m_port);
  if (pipe2(m_wake, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  m_thread = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  char stop = 0;
  (void)write(m_wake[1], &stop, 1);
  m_thread.join();
  for (int descriptor : m_open) {
    close(descriptor);
  }
  close(m_listener);
  close(m_wake[0]);
  close(m_wake[1]);
}

int LoopbackServer::closedPort() {
  int port = 0;
  int descriptor = listenOnLoopback(1, port);
  close(descriptor);
  return port;
}

std::size_t LoopbackServer::connections() {
  std::lock_guard guard(m_mutex);
  return m_requests.size();
}

std::string LoopbackServer::request(std::size_t connection, int timeoutMilliseconds) {
  std::unique_lock lock(m_mutex);
  m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds),
                     [&] { return m_requests.size() > connection && m_requests[connection].complete; });
  return m_requests.size() > connection ? m_requests[connection].bytes : std::string();
}

void LoopbackServer::serve() {
  for (;;) {
    pollfd entries[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (poll(entries, 2, -1) < 0) {
      continue;
    }
    if (entries[1].revents != 0) {
      return;
    }
    int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection >= 0) {
      handle(connection);
    }
  }
}

void LoopbackServer::handle(int descriptor) {
  std::size_t index;
  {
    std::lock_guard guard(m_mutex);
    index = m_requests.size();
    m_requests.emplace_back();
  }
  if (m_behaviour.readRequest) {
    std::string bytes;
    char chunk[4096];
    while (bytes.find("\r\n\r\n") == std::string::npos) {
      pollfd entries[2] = {{descriptor, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
      if (poll(entries, 2, 10000) <= 0 || entries[1].revents != 0) {
        break;
      }
      ssize_t received = recv(descriptor, chunk, sizeof chunk, 0);
      if (received <= 0) {
        break;
      }
      bytes.append(chunk, static_cast<std::size_t>(received));
    }
    std::lock_guard guard(m_mutex);
    m_requests[index].bytes = bytes;
  }
  {
    std::lock_guard guard(m_mutex);
    m_requests[index].complete = true;
  }
  m_changed.notify_all();
  std::size_t sent = 0;
  while (sent < m_behaviour.reply.size()) {
    ssize_t count = send(descriptor, m_behaviour.reply.data() + sent, m_behaviour.reply.size() - sent, MSG_NOSIGNAL);
    if (count <= 0) {
      break;
    }
    sent += static_cast<std::size_t>(count);
  }
  if (m_behaviour.closeAfterReply) {
    close(descriptor);
  } else {
    m_open.push_back(descriptor);
  }
}

} // namespace fixture
