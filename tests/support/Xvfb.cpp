#include "tests/support/Xvfb.h"

#include "tests/support/Eventually.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {

namespace {

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

} // namespace

bool Xvfb::available() { return ::access("/usr/bin/Xvfb", X_OK) == 0; }

Xvfb::Xvfb() {
  if (!available()) {
    return;
  }
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    return;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    // -displayfd: the server takes the first free display number and writes it here once it
    // accepts connections.
    ::dup2(pipeFds[1], 3);
    int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, STDIN_FILENO);
    ::dup2(devNull, STDOUT_FILENO);
    ::dup2(devNull, STDERR_FILENO);
    ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  if (pid < 0) {
    ::close(pipeFds[0]);
    return;
  }
  m_pid = pid;
  std::string number;
  pollfd ready = {pipeFds[0], POLLIN, 0};
  while (::poll(&ready, 1, 30000) > 0) {
    char digit;
    if (::read(pipeFds[0], &digit, 1) != 1 || digit == '\n') {
      break;
    }
    number.push_back(digit);
  }
  ::close(pipeFds[0]);
  if (number.empty()) {
    stop();
    return;
  }
  m_display = ":" + number;
}

Xvfb::~Xvfb() { stop(); }

void Xvfb::stop() {
  if (m_pid <= 0) {
    return;
  }
  ::kill(m_pid, SIGTERM);
  int status;
  while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
  }
  m_pid = -1;
}

std::string Xvfb::run(const std::string& command, int* status) const {
  std::string line = "DISPLAY=" + m_display + " LC_ALL=C.UTF-8 " + command;
  FILE* pipe = ::popen(line.c_str(), "r");
  std::string output;
  if (pipe == nullptr) {
    if (status != nullptr) {
      *status = -1;
    }
    return output;
  }
  char buffer[65536];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    output.append(buffer, count);
  }
  int result = ::pclose(pipe);
  if (status != nullptr) {
    *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  }
  return output;
}

std::string Xvfb::findWindow(const std::string& pattern, int milliseconds) const {
  std::string found;
  eventually(
      [&] {
        found = firstLine(run("xdotool search --name '" + pattern + "' 2>/dev/null"));
        return !found.empty();
      },
      std::chrono::milliseconds(milliseconds));
  return found;
}

std::string Xvfb::windowName(const std::string& window) const {
  return firstLine(run("xdotool getwindowname " + window + " 2>/dev/null"));
}

} // namespace support
