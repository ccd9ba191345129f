#pragma once
// For tests and benchmarks: runs tools/icmp-responder in the calling process's network namespace
// and reads what it prints, and sets the namespace's ICMP sysctls. POSIX; never part of the product.

#include "tools/fixture-common/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

// Allows ping sockets to every group of the current network namespace, or to none. The kernel takes
// only groups mapped in the namespace's user namespace: a normal user's namespace (unshare -rn) maps
// one group, 0, so "0 2147483647" and "1 0" are refused there and "0 0" is every group it has. A new
// namespace starts with ping sockets closed, so where "1 0" is refused they are closed when none
// opens (the range then reads as two overflow groups, which says nothing).
inline bool allowPingSockets(bool allow) {
  const char* const path = "net/ipv4/ping_group_range";
  if (allow) {
    return writeSysctl(path, "0 2147483647") || writeSysctl(path, "0 0");
  }
  if (writeSysctl(path, "1 0")) {
    return true;
  }
  int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (probe >= 0) {
    close(probe);
    return false;
  }
  return errno == EACCES;
}

// The kernel stops answering echoes itself, IPv4 and ICMPv6; ping sockets (of both families, which
// the one range governs) are allowed for everyone or for nobody.
inline bool prepareEchoNamespace(bool allowPing) {
  return writeSysctl("net/ipv4/icmp_echo_ignore_all", "1") && writeSysctl("net/ipv6/icmp/echo_ignore_all", "1") &&
         allowPingSockets(allowPing);
}

// Puts an IPv6 address (a host of the test's own, such as 2001:db8::2) on the namespace's loopback
// interface, usable at once (no duplicate address detection). For a private network namespace only.
inline bool addLoopbackAddress6(const std::string& address) {
  // "replace" also when the address is there already (tests run one after another in one namespace).
  std::string command = "ip -6 addr replace " + address + "/128 dev lo nodad";
  return address.find_first_not_of("0123456789abcdef:") == std::string::npos && std::system(command.c_str()) == 0;
}

class ResponderProcess {
public:
  // arguments as icmp-responder takes them: "127.0.0.2=10,20,30", ...
  explicit ResponderProcess(const std::vector<std::string>& arguments)
      : m_process(std::string(TAMSA_BINARY_DIR) + "/tools/icmp-responder/icmp-responder", arguments) {
    if (!m_process.started()) {
      m_error = m_process.failure();
      return;
    }
    std::string line;
    if (!m_process.readLine(line, 5000) || line != "ready") {
      m_error = "icmp-responder did not get ready (" + line + ")";
    }
  }

  bool ready() const { return m_error.empty(); }
  const std::string& error() const { return m_error; }

  // The request lines printed so far, waiting up to timeoutMilliseconds for at least `count`.
  std::vector<std::string> requests(std::size_t count, int timeoutMilliseconds) {
    ChildProcess::Clock::time_point deadline =
        ChildProcess::Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    std::string line;
    while (m_requests.size() < count && m_process.readLineBefore(line, deadline)) {
      m_requests.push_back(line);
    }
    return m_requests;
  }

private:
  ChildProcess m_process;
  std::string m_error;
  std::vector<std::string> m_requests;
};

} // namespace fixture
