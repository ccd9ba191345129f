#pragma once
// For tests: runs one of the fixture programs of tools/ (http-server, ftp-greeter) as a child
// process, waits until it says "ready", and reads the lines it prints. Link the test with
// fixture_process. POSIX; never part of the product. Make and destroy it on the test's main thread:
// the fixture ends when the thread that started it ends.

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fixture {

class FixtureProcess {
public:
  // program: "http-server" or "ftp-greeter"; arguments as the program takes them.
  FixtureProcess(const std::string& program, const std::vector<std::string>& arguments) {
    std::string path = std::string(TAMSA_BINARY_DIR) + "/tools/" + program + "/" + program;
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
      m_error = std::string("pipe: ") + std::strerror(errno);
      return;
    }
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv{path.data()};
    for (std::string& argument : copies) {
      argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // posix_spawn rather than fork: the test process may run other threads (and ThreadSanitizer).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    int failure = posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    m_output = output[0];
    if (failure != 0) {
      m_pid = -1;
      m_error = "cannot run " + path + ": " + std::strerror(failure);
      return;
    }
    std::string line;
    while (readLine(line, 5000)) {
      if (line == "ready") {
        return;
      }
      if (line.starts_with("listening ")) {
        m_listening.push_back(line.substr(10));
      }
    }
    m_error = program + " did not get ready";
  }

  ~FixtureProcess() { stop(); }

  FixtureProcess(const FixtureProcess&) = delete;
  FixtureProcess& operator=(const FixtureProcess&) = delete;

  bool ready() const { return m_error.empty(); }
  const std::string& error() const { return m_error; }

  // The addresses bound ("127.0.0.1:40123"), in the order the listeners were given.
  const std::vector<std::string>& listening() const { return m_listening; }
  // The port of the first listener.
  int port() const {
    return m_listening.empty() ? -1 : std::stoi(m_listening.front().substr(m_listening.front().rfind(':') + 1));
  }

  // The next line printed, waiting up to timeoutMilliseconds; false when none came.
  bool readLine(std::string& line, int timeoutMilliseconds) {
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
      std::size_t end = m_pending.find('\n');
      if (end != std::string::npos) {
        line = m_pending.substr(0, end);
        m_pending.erase(0, end + 1);
        return true;
      }
      timespec current{};
      clock_gettime(CLOCK_MONOTONIC, &current);
      long elapsed = (current.tv_sec - start.tv_sec) * 1000 + (current.tv_nsec - start.tv_nsec) / 1000000;
      pollfd entry{m_output, POLLIN, 0};
      if (elapsed >= timeoutMilliseconds || poll(&entry, 1, static_cast<int>(timeoutMilliseconds - elapsed)) <= 0) {
        return false;
      }
      char chunk[512];
      ssize_t received = read(m_output, chunk, sizeof chunk);
      if (received <= 0) {
        return false;
      }
      m_pending.append(chunk, static_cast<std::size_t>(received));
    }
  }

  // Reads lines until one starts with prefix; returns it, or "" when none came in time.
  std::string waitForLine(const std::string& prefix, int timeoutMilliseconds) {
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    std::string line;
    for (;;) {
      timespec current{};
      clock_gettime(CLOCK_MONOTONIC, &current);
      long elapsed = (current.tv_sec - start.tv_sec) * 1000 + (current.tv_nsec - start.tv_nsec) / 1000000;
      if (elapsed >= timeoutMilliseconds || !readLine(line, static_cast<int>(timeoutMilliseconds - elapsed))) {
        return "";
      }
      if (line.starts_with(prefix)) {
        return line;
      }
    }
  }

  // Ends the program with SIGTERM and returns its exit status (as waitpid gives it), -1 when it was
  // not running.
  int stop() {
    int status = -1;
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      waitpid(m_pid, &status, 0);
      m_pid = -1;
    }
    if (m_output >= 0) {
      close(m_output);
      m_output = -1;
    }
    return status;
  }

private:
  pid_t m_pid = -1;
  int m_output = -1;
  std::string m_error;
  std::string m_pending;
  std::vector<std::string> m_listening;
};

} // namespace fixture
