#include "tests/support/Xvfb.h"

#include "tests/support/Eventually.h"

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {

namespace {

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::uint32_t card32(const std::string& data, std::size_t at) {
  auto byte = [&](std::size_t index) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + index]));
  };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// True when an X server's lock file holds this process id, as the server writes it ("%10d\n").
bool lockNames(const std::string& lock, pid_t pid) {
  int descriptor = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (descriptor < 0) {
    return false;
  }
  char text[32] = {};
  ssize_t length = ::read(descriptor, text, sizeof text - 1);
  ::close(descriptor);
  if (length <= 0) {
    return false;
  }
  char* end = nullptr;
  long named = std::strtol(text, &end, 10);
  return end != text && (*end == '\n' || *end == '\0') && named == static_cast<long>(pid);
}

} // namespace

bool Xvfb::available() { return ::access("/usr/bin/Xvfb", X_OK) == 0; }

Xvfb::Xvfb() {
  if (!available()) {
    return;
  }
  char logPattern[] = "/tmp/zarnok-xvfb-log-XXXXXX";
  m_log = ::mkostemp(logPattern, O_CLOEXEC);
  if (m_log >= 0) {
    ::unlink(logPattern);
  }
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    return;
  }
  pid_t pid = ::fork();
  if (pid == 0) {
    // -displayfd: the server takes the first free display number and writes it here once it
    // accepts connections. -noreset: what a test puts on the root window (resources set with
    // xrdb) stays when the client that put it there ends. The log goes to standard error before
    // the pipe takes descriptor 3: in a process with nothing else open the log is descriptor 3.
    int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, STDIN_FILENO);
    ::dup2(devNull, STDOUT_FILENO);
    ::dup2(m_log >= 0 ? m_log : devNull, STDERR_FILENO);
    ::dup2(pipeFds[1], 3);
    ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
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

Xvfb::~Xvfb() {
  stop();
  if (m_log >= 0) {
    ::close(m_log);
  }
}

std::string Xvfb::log() const {
  std::string text;
  char buffer[4096];
  ssize_t count;
  for (off_t at = 0; m_log >= 0 && (count = ::pread(m_log, buffer, sizeof buffer, at)) > 0; at += count) {
    text.append(buffer, static_cast<std::size_t>(count));
  }
  return text;
}

void Xvfb::stop() {
  if (m_pid <= 0) {
    return;
  }
  ::kill(m_pid, SIGTERM);
  pid_t pid = m_pid;
  if (!eventually([pid] { return ::waitpid(pid, nullptr, WNOHANG) != 0; }, std::chrono::seconds(20))) {
    // A server that does not end on SIGTERM leaves its lock file and socket behind. They are
    // removed only while the lock still names this server: by then another server may have taken
    // the number, and its files are not this test's to remove.
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (!m_display.empty()) {
      std::string number = m_display.substr(1);
      std::string lock = "/tmp/.X" + number + "-lock";
      if (lockNames(lock, pid)) {
        ::unlink(("/tmp/.X11-unix/X" + number).c_str());
        ::unlink(lock.c_str());
      }
    }
  }
  m_pid = -1;
}

std::string Xvfb::run(const std::string& command, int* status) const {
  // Under a bound of its own, so that a tool waiting for what never comes (xdotool's --sync for a
  // window that is gone) ends the test's check instead of the test's time.
  std::string quoted;
  for (char c : command) {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  std::string line = "DISPLAY=" + m_display + " LC_ALL=C.UTF-8 timeout 60 sh -c '" + quoted + "'";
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

namespace support {

long Xvfb::pixel(const std::string& window, int x, int y) const {
  std::string dump = run("xwd -silent -id " + window + " 2>/dev/null");
  if (dump.size() < 100 || x < 0 || y < 0) {
    return -1;
  }
  // The XWD header: big-endian 32-bit fields, then the colour table, then the image.
  std::uint32_t width = card32(dump, 16);
  std::uint32_t height = card32(dump, 20);
  std::uint32_t byteOrder = card32(dump, 28);
  std::uint32_t bitsPerPixel = card32(dump, 44);
  std::uint32_t bytesPerLine = card32(dump, 48);
  std::size_t at = card32(dump, 0) + static_cast<std::size_t>(card32(dump, 76)) * 12 +
                   static_cast<std::size_t>(y) * bytesPerLine + static_cast<std::size_t>(x) * 4;
  if (bitsPerPixel != 32 || static_cast<std::uint32_t>(x) >= width || static_cast<std::uint32_t>(y) >= height ||
      dump.size() < at + 4) {
    return -1;
  }
  auto byte = [&](std::size_t index) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(dump[at + index]));
  };
  std::uint32_t value = byteOrder == 0 ? (byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24)
                                       : (byte(3) | byte(2) << 8 | byte(1) << 16 | byte(0) << 24);
  return static_cast<long>(value & 0xFFFFFF);
}

} // namespace support
