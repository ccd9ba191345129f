#include "tests/support/DesktopProgram.h"

#include "tests/support/Eventually.h"

#include <cerrno>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {

bool DesktopProgram::installed(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

DesktopProgram::DesktopProgram(const std::string& display, const std::vector<std::string>& arguments) {
  char pattern[] = "/tmp/zarnok-desktop-XXXXXX";
  if (arguments.empty() || ::mkdtemp(pattern) == nullptr) {
    return;
  }
  m_home = pattern;
  for (const char* folder : {"/config", "/cache", "/data", "/run"}) {
    ::mkdir((m_home + folder).c_str(), 0700);
  }
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  std::string log = m_home + "/output.log";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    int devNull = ::open("/dev/null", O_RDONLY);
    int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(devNull, STDIN_FILENO);
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("HOME", m_home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (m_home + "/config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (m_home + "/cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (m_home + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (m_home + "/run").c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("SESSION_MANAGER");
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (pid > 0) {
    ::setpgid(pid, pid);
    m_pid = pid;
  }
}

std::string DesktopProgram::log() const {
  std::ifstream file(m_home + "/output.log");
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void DesktopProgram::pause() { ::kill(-m_pid, SIGSTOP); }

void DesktopProgram::resume() { ::kill(-m_pid, SIGCONT); }

DesktopProgram::~DesktopProgram() {
  if (m_pid > 0) {
    ::kill(-m_pid, SIGTERM);
    // A stopped group takes its SIGTERM only once it runs again.
    ::kill(-m_pid, SIGCONT);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    // The rest of the group may outlive the leader: a session bus and the services it started
    // (xfconfd) write their settings into the home as they end. Only once the whole group is gone
    // can the home be removed for good.
    bool gone = eventually([this] { return ::kill(-m_pid, 0) != 0 && errno == ESRCH; }, std::chrono::seconds(10));
    if (!gone) {
      ::kill(-m_pid, SIGKILL);
      eventually([this] { return ::kill(-m_pid, 0) != 0 && errno == ESRCH; }, std::chrono::seconds(5));
    }
  }
  if (!m_home.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(m_home, ignored);
  }
}

} // namespace support
