/*
 * Runs the mirrors program in a temporary directory holding its settings file and captures its
 * standard error through a pipe. The constructor forks and execs, and wait() reads the pipe until
 * end of file or the deadline, then reaps the child. The destructor kills a child not yet reaped
 * and deletes the directory.
 */
#include "GuiProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace gui {

GuiProgram::GuiProgram(const std::string& display, const std::string& settings) {
  char pattern[] = "/tmp/zarnok-gui-XXXXXX";
  if (mkdtemp(pattern) == nullptr)
    return;
  m_directory = pattern;
  std::ofstream(m_directory + "/qvsetting.txt", std::ios::binary) << settings;
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0)
    return;
  std::string program = std::string(TAMSA_BINARY_DIR) + "/app/zarnok-mirrors";
  m_start = std::chrono::steady_clock::now();
  m_pid = fork();
  if (m_pid == 0) {
    int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, 0);
    dup2(devNull, 1);
    // dup2 clears close-on-exec on the copy, so descriptor 2 survives execl while both original
    // pipe ends close.
    dup2(err[1], 2);
    if (chdir(m_directory.c_str()) != 0)
      _exit(126);
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    setenv("DISPLAY", display.c_str(), 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // While the parent held this write end, wait() would never see end of file.
  close(err[1]);
  m_err = err[0];
}

GuiProgram::~GuiProgram() {
  if (m_pid > 0) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  if (m_err >= 0)
    close(m_err);
  std::error_code ignored;
  if (!m_directory.empty())
    std::filesystem::remove_all(m_directory, ignored);
}

Ending GuiProgram::wait(int limitSeconds) {
  Ending ending;
  auto deadline = m_start + std::chrono::seconds(limitSeconds);
  // Standard error closes when the program ends.
  while (m_err >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{m_err, POLLIN, 0};
    // Past the deadline count is 0 without polling, which ends the loop with m_err still open.
    int count = left.count() > 0 ? poll(&ready, 1, static_cast<int>(left.count())) : 0;
    if (count < 0 && errno == EINTR)
      continue;
    if (count <= 0)
      break;
    char chunk[4096];
    ssize_t length = read(m_err, chunk, sizeof chunk);
    if (length <= 0) {
      close(m_err);
      m_err = -1;
    } else {
      ending.err.append(chunk, static_cast<std::size_t>(length));
    }
  }
  if (m_pid > 0) {
    int status = 0;
    // A pipe still open means the limit passed or poll failed; exited then stays false.
    if (m_err >= 0)
      kill(m_pid, SIGKILL);
    waitpid(m_pid, &status, 0);
    // Keeps the destructor from signalling a reaped process id, which the system may reuse.
    m_pid = -1;
    ending.exited = m_err < 0 && WIFEXITED(status);
    ending.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ending.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  return ending;
}

} // namespace gui
