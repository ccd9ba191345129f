#pragma once
// A one-connection TCP server on a loopback port for tests: it accepts one client, keeps the bytes
// of its request up to the blank line that ends the header block, answers with a fixed response
// and closes. Stands in for an HTTP proxy or a page server. POSIX; test code only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace apptest {

class RecordingServer {
public:
  explicit RecordingServer(std::string response, const char* address = "127.0.0.1", int port = 0)
      : m_response(std::move(response)) {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &where.sin_addr);
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || listen(m_listener, 4) != 0) {
      return;
    }
    socklen_t length = sizeof where;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&where), &length);
    m_port = ntohs(where.sin_port);
    m_thread = std::thread([this] { serve(); });
  }

  ~RecordingServer() {
    if (m_thread.joinable()) {
      shutdown(m_listener, SHUT_RDWR);
      m_thread.join();
    }
    close(m_listener);
  }

  RecordingServer(const RecordingServer&) = delete;
  RecordingServer& operator=(const RecordingServer&) = delete;

  int port() const { return m_port; }

  // The request received; waits for the one connection to have been served.
  const std::string& request() {
    if (m_thread.joinable()) {
      m_thread.join();
    }
    return m_request;
  }

private:
  void serve() {
    pollfd entry{m_listener, POLLIN, 0};
    if (poll(&entry, 1, 20000) <= 0) {
      return;
    }
    int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      return;
    }
    char chunk[1024];
    while (m_request.find("\r\n\r\n") == std::string::npos) {
      ssize_t received = recv(client, chunk, sizeof chunk, 0);
      if (received <= 0) {
        break;
      }
      m_request.append(chunk, static_cast<std::size_t>(received));
    }
    send(client, m_response.data(), m_response.size(), MSG_NOSIGNAL);
    close(client);
  }

  std::string m_response;
  int m_listener = -1;
  int m_port = 0;
  std::string m_request;
  std::thread m_thread;
};

} // namespace apptest
