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
    readRequestHead(connection);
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
  std::string m_path;
};

} // namespace hardening
