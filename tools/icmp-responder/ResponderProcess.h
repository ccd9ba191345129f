#pragma once
// For tests and benchmarks: runs tools/icmp-responder in the calling process's network namespace
// and reads what it prints, and sets the namespace's ICMP sysctls. POSIX; never part of the product.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fixture {

// True when this process runs in a network of its own, as tools/netns-run makes it: only the
// loopback interface, and ZARNOK_NO_NETNS unset. Only then may a test change the network's sysctls.
inline bool inPrivateNetworkNamespace() {
  if (std::getenv("ZARNOK_NO_NETNS") != nullptr) {
    return false;
  }
  std::FILE* devices = std::fopen("/proc/net/dev", "r");
  if (devices == nullptr) {
    return false;
  }
  char line[512];
  int lineNumber = 0;
  bool loopbackOnly = true;
  while (std::fgets(line, sizeof line, devices) != nullptr) {
    if (++lineNumber <= 2) {
      continue; // the two heading lines
    }
    char name[64] = {};
    if (std::sscanf(line, " %63[^:]:", name) == 1 && std::strcmp(name, "lo") != 0) {
      loopbackOnly = false;
    }
  }
  std::fclose(devices);
  return loopbackOnly && lineNumber > 2;
}

// Writes a sysctl of the current network namespace, e.g. ("net/ipv4/icmp_echo_ignore_all", "1").
inline bool writeSysctl(const char* name, const char* value) {
  std::string path = std::string("/proc/sys/") + name;
  int descriptor = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor < 0) {
    return false;
  }
  std::size_t length = std::strlen(value);
  bool written = write(descriptor, value, length) == static_cast<ssize_t>(length);
  close(descriptor);
  return written;
}

// The kernel stops answering echoes itself; ping sockets are allowed for everyone or for nobody.
inline bool prepareEchoNamespace(bool allowPingSockets) {
  return writeSysctl("net/ipv4/icmp_echo_ignore_all", "1") &&
         writeSysctl("net/ipv4/ping_group_range", allowPingSockets ? "0 2147483647" : "1 0");
}

class ResponderProcess {
public:
  // arguments as icmp-responder takes them: "127.0.0.2=10,20,30", ...
  explicit ResponderProcess(const std::vector<std::string>& arguments) {
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
      m_error = std::string("pipe: ") + std::strerror(errno);
      return;
    }
    std::string program = std::string(TAMSA_BINARY_DIR) + "/tools/icmp-responder/icmp-responder";
    std::vector<char*> argv;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) {
      argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
      dup2(output[1], 1);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(output[1]);
    m_output = output[0];
    if (m_pid < 0) {
      m_error = std::string("fork: ") + std::strerror(errno);
      return;
    }
    std::string line;
    if (!readLine(line, 5000) || line != "ready") {
      m_error = "icmp-responder did not get ready (" + line + ")";
    }
  }

  ~ResponderProcess() {
    if (m_pid > 0) {
      kill(m_pid, SIGTERM);
      int status = 0;
      waitpid(m_pid, &status, 0);
    }
    if (m_output >= 0) {
      close(m_output);
    }
  }

  ResponderProcess(const ResponderProcess&) = delete;
  ResponderProcess& operator=(const ResponderProcess&) = delete;

  bool ready() const { return m_error.empty(); }
  const std::string& error() const { return m_error; }

  // The request lines printed so far, waiting up to timeoutMilliseconds for at least `count`.
  std::vector<std::string> requests(std::size_t count, int timeoutMilliseconds) {
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    std::string line;
    while (m_requests.size() < count) {
      timespec current{};
      clock_gettime(CLOCK_MONOTONIC, &current);
      long elapsed = (current.tv_sec - start.tv_sec) * 1000 + (current.tv_nsec - start.tv_nsec) / 1000000;
      if (elapsed >= timeoutMilliseconds || !readLine(line, static_cast<int>(timeoutMilliseconds - elapsed))) {
        break;
      }
      m_requests.push_back(line);
    }
    return m_requests;
  }

private:
  bool readLine(std::string& line, int timeoutMilliseconds) {
    for (;;) {
      std::size_t end = m_pending.find('\n');
      if (end != std::string::npos) {
        line = m_pending.substr(0, end);
        m_pending.erase(0, end + 1);
        return true;
      }
      pollfd entry{m_output, POLLIN, 0};
      if (poll(&entry, 1, timeoutMilliseconds) <= 0) {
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

  pid_t m_pid = -1;
  int m_output = -1;
  std::string m_error;
  std::string m_pending;
  std::vector<std::string> m_requests;
};

} // namespace fixture
