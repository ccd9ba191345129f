/*
 * Starts the program under test in a child process with a controlled folder, environment and set
 * of outputs, and collects what it writes, how it ends and what it used. The constructor forks,
 * and wait() reads both outputs until they end or the time limit passes, then reaps the child.
 * running() may reap it earlier, so status and usage live in members and m_reaped keeps the
 * process from being waited for or signalled again.
 */
#include "tests/support/Program.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace support {

namespace {

Launch plainLaunch(const std::vector<std::string>& arguments, const std::string& settings,
                   const std::map<std::string, std::string>& environment, bool withoutRawSockets, int errorColumns) {
  Launch launch;
  launch.errorColumns = errorColumns;
  launch.arguments = arguments;
  launch.settings = settings;
  launch.environment = environment;
  launch.withoutRawSockets = withoutRawSockets;
  return launch;
}

// A pseudo-terminal as a pipe would be: [0] the side the test reads, [1] the program's side.
bool openTerminal(int columns, int ends[2]) {
  ends[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (ends[0] < 0 || grantpt(ends[0]) != 0 || unlockpt(ends[0]) != 0) {
    return false;
  }
  ends[1] = open(ptsname(ends[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios mode{};
  if (ends[1] < 0 || tcgetattr(ends[1], &mode) != 0) {
    return false;
  }
  // Raw mode keeps the terminal from turning each "\n" into "\r\n", so the test reads the bytes as
  // the program wrote them.
  cfmakeraw(&mode);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = 24;
  return tcsetattr(ends[1], TCSANOW, &mode) == 0 && ioctl(ends[0], TIOCSWINSZ, &size) == 0;
}

// Gives up cap_net_raw for good: out of the bounding set, then out of the effective, permitted,
// inheritable and ambient sets. Only in a child about to exec.
bool dropRawSockets() {
  // The bounding set goes first, while the process still has the capabilities this call needs. It
  // also keeps exec from giving the capability back through the program file's own capabilities.
  if (prctl(PR_CAPBSET_DROP, CAP_NET_RAW, 0, 0, 0) != 0 ||
      prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0) {
    return false;
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &header, data) != 0) {
    return false;
  }
  // Version 3 splits the sets over two 32-bit words. CAP_NET_RAW is 13, so its bit is in the
  // first; the second goes back as it was read.
  data[0].effective &= ~(1U << CAP_NET_RAW);
  data[0].permitted &= ~(1U << CAP_NET_RAW);
  data[0].inheritable &= ~(1U << CAP_NET_RAW);
  return syscall(SYS_capset, &header, data) == 0;
}

} // namespace

// Reads both streams together, because a program blocked on a full error pipe would never end the
// output being waited for. Returns how many are still open: 0 when both ended, more when the
// deadline or a poll error came first.
int readOutputs(int out, int err, std::chrono::steady_clock::time_point deadline, std::string& outText,
                std::string& errText) {
  pollfd entries[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* sinks[2] = {&outText, &errText};
  int open = 2;
  while (open > 0) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      break;
    }
    int ready = poll(entries, 2, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      break;
    }
    for (int index = 0; index < 2; ++index) {
      if (entries[index].revents == 0) {
        continue;
      }
      char chunk[65536];
      ssize_t count = read(entries[index].fd, chunk, sizeof chunk);
      if (count < 0 && errno == EINTR) {
        continue;
      }
      // Zero is the end of a pipe; a terminal whose other side has closed gives an error instead,
      // and both count as the end. Poll skips a negative descriptor, so the ended stream is not
      // reported again.
      if (count <= 0) {
        entries[index].fd = -1;
        --open;
      } else {
        sinks[index]->append(chunk, static_cast<std::size_t>(count));
      }
    }
  }
  return open;
}

Program::Program(const std::vector<std::string>& arguments, const std::string& settings,
                 const std::map<std::string, std::string>& environment, bool withoutRawSockets, int errorColumns)
    : Program(plainLaunch(arguments, settings, environment, withoutRawSockets, errorColumns)) {}

Program::Program(const Launch& launch) {
  // Only a folder made here is removed by the destructor, and only such a folder gets the settings
  // file; a folder given by the test is used as it is.
  if (launch.directory.empty()) {
    char pattern[] = "/tmp/zarnok-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
      return;
    }
    m_directory = pattern;
    m_ownDirectory = true;
    if (!launch.settings.empty()) {
      std::ofstream(m_directory + "/qvsetting.txt", std::ios::binary) << launch.settings;
    }
  } else {
    m_directory = launch.directory;
  }
  std::vector<std::string> command = launch.wrapper;
  command.push_back(std::string(TAMSA_BINARY_DIR) + "/app/zarnok-mirrors");
  command.insert(command.end(), launch.arguments.begin(), launch.arguments.end());
  int out[2];
  int err[2];
  if (launch.outputTerminal ? !openTerminal(80, out) : pipe2(out, O_CLOEXEC) != 0) {
    return;
  }
  if (launch.errorColumns > 0 ? !openTerminal(launch.errorColumns, err) : pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return;
  }
  // The limit in wait() and the reported seconds count from here, not from the call of wait().
  m_start = std::chrono::steady_clock::now();
  m_pid = fork();
  if (m_pid == 0) {
    int devNull = open("/dev/null", O_RDONLY);
    // dup2 leaves the copies without close-on-exec, so 0, 1 and 2 survive the exec while the
    // original descriptors close.
    dup2(devNull, 0);
    if (launch.outputFile.empty()) {
      dup2(out[1], 1);
    } else {
      // Opened before the chdir below, so a relative path is taken from the test's own working
      // directory. The exit codes 124 to 127 tell which step before the program failed.
      int file = open(launch.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (file < 0 || dup2(file, 1) < 0) {
        _exit(124);
      }
    }
    dup2(err[1], 2);
    if (chdir(m_directory.c_str()) != 0) {
      _exit(126);
    }
    if (launch.withoutRawSockets && !dropRawSockets()) {
      _exit(125);
    }
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    unsetenv("DISPLAY");
    // The messages the tests expect are the English ones, whatever locale the suite runs in.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANGUAGE", "NO_PROXY", "no_proxy"}) {
      unsetenv(name);
    }
    setenv("LANG", "C", 1);
    setenv("TERM", "xterm", 1);
    setenv("XDG_CONFIG_HOME", (m_directory + "/no-such-config").c_str(), 1);
    // Comes after the defaults so that a test can override them; an empty value removes the
    // variable.
    for (const auto& [name, value] : launch.environment) {
      if (value.empty()) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value.c_str(), 1);
      }
    }
    // The pointers lead into the strings of command, which therefore must not change before execv.
    // There is no PATH search, so a wrapper's first word has to be a path.
    std::vector<char*> argv;
    for (std::string& word : command) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // While the parent held the program's sides open, reading would never reach the end of the
  // output.
  close(out[1]);
  close(err[1]);
  m_out = out[0];
  m_err = err[0];
}

Program::~Program() {
  if (m_pid > 0 && !m_reaped) {
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  closeOutputs();
  if (m_ownDirectory) {
    std::error_code ignored;
    std::filesystem::remove_all(m_directory, ignored);
  }
}

bool Program::running() {
  if (m_pid <= 0 || m_reaped) {
    return false;
  }
  // A finished child is reaped by this very call, so its status and usage are stored for a later
  // wait().
  if (wait4(m_pid, &m_status, WNOHANG, &m_usage) == 0) {
    return true;
  }
  m_reaped = true;
  return false;
}

bool Program::signal(int number) {
  // Once reaped, the process number can belong to another process, so no signal is sent to it.
  if (m_pid <= 0 || m_reaped) {
    return false;
  }
  return kill(m_pid, number) == 0;
}

Run Program::wait(int limitSeconds) {
  Run run;
  int open = m_out >= 0 ? readOutputs(m_out, m_err, m_start + std::chrono::seconds(limitSeconds), run.out, run.err) : 0;
  if (m_pid > 0) {
    // An output still open means that the limit passed or polling failed. The child is killed so
    // that the wait below ends, and finished stays false.
    if (open > 0 && !m_reaped) {
      kill(m_pid, SIGKILL);
    }
    if (!m_reaped) {
      while (wait4(m_pid, &m_status, 0, &m_usage) < 0 && errno == EINTR) {
      }
      m_reaped = true;
    }
    // Linux gives ru_maxrss in kilobytes.
    run.peakKilobytes = m_usage.ru_maxrss;
    run.finished = open == 0 && WIFEXITED(m_status);
    run.exitCode = WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
    run.signal = WIFSIGNALED(m_status) ? WTERMSIG(m_status) : 0;
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  // A second wait() finds no outputs to read: it gives empty texts with the same exit code.
  closeOutputs();
  return run;
}

void Program::closeOutputs() {
  if (m_out >= 0) {
    close(m_out);
    m_out = -1;
  }
  if (m_err >= 0) {
    close(m_err);
    m_err = -1;
  }
}

Run runProgram(const Launch& launch, int limitSeconds) {
  Program program(launch);
  return program.wait(limitSeconds);
}

Run runProgram(const std::vector<std::string>& arguments, const std::string& settings,
               const std::map<std::string, std::string>& environment, int limitSeconds, bool withoutRawSockets,
               int errorColumns) {
  return runProgram(plainLaunch(arguments, settings, environment, withoutRawSockets, errorColumns), limitSeconds);
}

} // namespace support
