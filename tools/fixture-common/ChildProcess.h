#pragma once
// For tests and benchmarks: runs a fixture program of tools/ as a child process and reads the lines
// it prints on standard output. POSIX; never part of the product. The launchers of the single
// fixtures (tools/http-server/FixtureProcess.h, tools/icmp-responder/ResponderProcess.h) build on it.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fixture {

class ChildProcess {
public:
  using Clock = std::chrono::steady_clock;

  // path: the program; arguments as it takes them. failure() says why it could not be started.
  ChildProcess(const std::string& path, const std::vector<std::string>& arguments) {
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
      m_failure = std::string("pipe: ") + std::strerror(errno);
      return;
    }
    std::string program = path;
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv{program.data()};
    for (std::string& argument : copies) {
      argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // posix_spawn rather than fork: the calling process may run other threads (and ThreadSanitizer).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    int failure = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    m_output = output[0];
    if (failure != 0) {
      m_pid = -1;
      m_failure = "cannot run " + path + ": " + std::strerror(failure);
    }
  }

  ~ChildProcess() { stop(); }

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return m_failure.empty(); }
  const std::string& failure() const { return m_failure; }

  // The next line printed, waiting until deadline; false when none came (or the output ended).
  bool readLineBefore(std::string& line, Clock::time_point deadline) {
    for (;;) {
      std::size_t end = m_pending.find('\n');
      if (end != std::string::npos) {
        line = m_pending.substr(0, end);
        m_pending.erase(0, end + 1);
        return true;
      }
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      pollfd entry{m_output, POLLIN, 0};
      if (m_output < 0 || left <= 0 || poll(&entry, 1, static_cast<int>(left)) <= 0) {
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

  // The next line printed, waiting up to timeoutMilliseconds; false when none came.
  bool readLine(std::string& line, int timeoutMilliseconds) {
    return readLineBefore(line, Clock::now() + std::chrono::milliseconds(timeoutMilliseconds));
  }

  // Reads lines until one starts with prefix; returns it, or "" when none came in time.
  std::string waitForLine(const std::string& prefix, int timeoutMilliseconds) {
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    std::string line;
    while (readLineBefore(line, deadline)) {
      if (line.starts_with(prefix)) {
        return line;
      }
    }
    return "";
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
  std::string m_failure;
  std::string m_pending;
};

} // namespace fixture
