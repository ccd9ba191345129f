#pragma once
// Serves one file as the page, on a thread of the test: every connection gets "HTTP/1.0 200 OK",
// a blank line and the file, read from disk in pieces as it is sent, so that neither the test
// process nor a fixture holds a copy of a large page (the program forked from the test starts with
// the test's memory counted). POSIX; test code only.

#include "tests/e2e/Fixtures.h"

#include <fstream>
#include <string>
#include <vector>

namespace hardening {

class FileServer : public e2e::Server {
public:
  FileServer(const char* address, int port, std::string path) : Server(address, port), m_path(std::move(path)) {
    run();
  }
  ~FileServer() override { stop(); }

protected:
  void serve(int connection, int) override {
    std::string request;
    char chunk[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd entry{connection, POLLIN, 0};
      if (poll(&entry, 1, 5000) <= 0) {
        break;
      }
      ssize_t received = recv(connection, chunk, sizeof chunk, 0);
      if (received <= 0) {
        break;
      }
      request.append(chunk, static_cast<std::size_t>(received));
    }
    static constexpr char head[] = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n";
    bool open = sendAll(connection, head, sizeof head - 1);
    std::ifstream file(m_path, std::ios::binary);
    std::vector<char> piece(1 << 20);
    while (open && file) {
      file.read(piece.data(), static_cast<std::streamsize>(piece.size()));
      open = sendAll(connection, piece.data(), static_cast<std::size_t>(file.gcount()));
    }
    close(connection);
  }

private:
  static bool sendAll(int connection, const char* bytes, std::size_t count) {
    for (std::size_t sent = 0; sent < count;) {
      ssize_t done = send(connection, bytes + sent, count - sent, MSG_NOSIGNAL);
      if (done <= 0) {
        return false;
      }
      sent += static_cast<std::size_t>(done);
    }
    return true;
  }

  std::string m_path;
};

} // namespace hardening
