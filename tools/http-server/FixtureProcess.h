#pragma once
// For tests: runs one of the fixture programs of tools/ (http-server, ftp-greeter) as a child
// process, waits until it says "ready", and reads the lines it prints. Link the test with
// fixture_process. POSIX; never part of the product. Make and destroy it on the test's main thread:
// the fixture ends when the thread that started it ends.

#include "tools/fixture-common/ChildProcess.h"

#include <string>
#include <vector>

namespace fixture {

class FixtureProcess : public ChildProcess {
public:
  // program: "http-server" or "ftp-greeter"; arguments as the program takes them.
  // readLine, waitForLine and stop come from ChildProcess.
  FixtureProcess(const std::string& program, const std::vector<std::string>& arguments)
      : ChildProcess(std::string(TAMSA_BINARY_DIR) + "/tools/" + program + "/" + program, arguments) {
    if (!started()) {
      m_error = failure();
      return;
    }
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(5000);
    std::string line;
    while (readLineBefore(line, deadline)) {
      if (line == "ready") {
        return;
      }
      if (line.starts_with("listening ")) {
        m_listening.push_back(line.substr(10));
      }
    }
    m_error = program + " did not get ready";
  }

  bool ready() const { return m_error.empty(); }
  const std::string& error() const { return m_error; }

  // The addresses bound ("127.0.0.1:40123"), in the order the listeners were given.
  const std::vector<std::string>& listening() const { return m_listening; }
  // The port of the first listener.
  int port() const {
    return m_listening.empty() ? -1 : std::stoi(m_listening.front().substr(m_listening.front().rfind(':') + 1));
  }

private:
  std::string m_error;
  std::vector<std::string> m_listening;
};

} // namespace fixture
