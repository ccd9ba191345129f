/*
 * Starts an Xvfb child process and learns its display number through a pipe, giving a test its own
 * display. The constructor forks, collects the digits, then waits for the server's socket before
 * it stores the display name. A failed start leaves m_pid non-positive, which running() reports as
 * false. kill() also resets m_pid, so the destructor after an explicit kill does nothing.
 */
#include "XvfbServer.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_x11 {

bool XvfbServer::available() { return ::access("/usr/bin/Xvfb", X_OK) == 0; }

XvfbServer::XvfbServer() {
  if (!available())
    return;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0)
    return;
  pid_t pid = ::fork();
  if (pid == 0) {
    // -displayfd: the server takes the first free display number and writes it here when ready.
    ::dup2(pipeFds[1], 3);
    int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDERR_FILENO);
    ::dup2(devNull, STDOUT_FILENO);
    ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  std::string number;
  pollfd ready = {pipeFds[0], POLLIN, 0};
  // Each wait is at most ten seconds; if the child exits early, read returns 0 and the loop ends
  // with no digits.
  while (::poll(&ready, 1, 10000) > 0) {
    char digit;
    if (::read(pipeFds[0], &digit, 1) != 1 || digit == '\n')
      break;
    number.push_back(digit);
  }
  ::close(pipeFds[0]);
  m_pid = pid;
  if (number.empty()) {
    kill();
    return;
  }
  std::string socket = "/tmp/.X11-unix/X" + number;
  // 100 tries 20 ms apart give the socket about two seconds to appear.
  for (int attempt = 0; attempt < 100; ++attempt) {
    struct stat info;
    if (::stat(socket.c_str(), &info) == 0) {
      m_display = ":" + number;
      return;
    }
    ::usleep(20000);
  }
  kill();
}

XvfbServer::~XvfbServer() { kill(); }

void XvfbServer::kill() {
  if (m_pid <= 0)
    return;
  ::kill(m_pid, SIGKILL);
  int status;
  // Reaps the child so no zombie stays; a signal interrupting the wait just repeats it.
  while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
  }
  m_pid = -1;
}

std::string XvfbServer::run(const std::string& command, int* status) const {
  std::string line = "DISPLAY=" + m_display + " LC_ALL=C.UTF-8 " + command;
  FILE* pipe = ::popen(line.c_str(), "r");
  std::string output;
  if (pipe == nullptr) {
    if (status != nullptr)
      *status = -1;
    return output;
  }
  char buffer[65536];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    output.append(buffer, count);
  int result = ::pclose(pipe);
  if (status != nullptr)
    *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return output;
}

} // namespace testing_x11
