#pragma once
// For tests and benchmarks: runs tools/icmp-responder in the calling process's network namespace
// and reads what it prints, and sets the namespace's ICMP sysctls. POSIX; never part of the product.

#include "tools/fixture-common/ChildProcess.h"

#include <algorithm>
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
    readUntil(m_requests, count, timeoutMilliseconds);
    return m_requests;
  }

  // One reply the responder sent: to which of its hosts the request was, and the delay it really
  // applied, from the kernel's receive time of the request to just before sending the reply.
  struct Reply {
    std::string host;
    int sequence = 0;
    long long microseconds = 0;
  };

  // The replies sent so far, in the order they left, waiting up to timeoutMilliseconds for at least `count`.
  std::vector<Reply> replies(std::size_t count, int timeoutMilliseconds) {
    readUntil(m_replyLines, count, timeoutMilliseconds);
    std::vector<Reply> replies;
    for (const std::string& line : m_replyLines) {
      char host[64] = {};
      Reply reply;
      if (std::sscanf(line.c_str(), "reply %63s to %*s id %*d seq %d after %lld", host, &reply.sequence,
                      &reply.microseconds) == 3) {
        reply.host = host;
        replies.push_back(reply);
      }
    }
    return replies;
  }

  // The delays in microseconds really applied to the replies from `host`, in the order they left.
  std::vector<long long> appliedDelays(const std::string& host, std::size_t count, int timeoutMilliseconds) {
    std::vector<long long> delays;
    ChildProcess::Clock::time_point deadline =
        ChildProcess::Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;) {
      delays.clear();
      for (const Reply& reply : replies(0, 0)) {
        if (reply.host == host) {
          delays.push_back(reply.microseconds);
        }
      }
      if (delays.size() >= count || !readOne(deadline)) {
        return delays;
      }
    }
  }

private:
  // Reads lines until `lines` holds `count` or the time is up; each line goes to its own list.
  void readUntil(const std::vector<std::string>& lines, std::size_t count, int timeoutMilliseconds) {
    ChildProcess::Clock::time_point deadline =
        ChildProcess::Clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    while (lines.size() < count && readOne(deadline)) {
    }
  }

  bool readOne(ChildProcess::Clock::time_point deadline) {
    std::string line;
    if (!m_process.readLineBefore(line, deadline)) {
      return false;
    }
    (line.rfind("reply ", 0) == 0 ? m_replyLines : m_requests).push_back(line);
    return true;
  }

  ChildProcess m_process;
  std::string m_error;
  std::vector<std::string> m_requests;
  std::vector<std::string> m_replyLines;
};

// How much longer than the delay the responder applied a round trip may take: the request's and
// the reply's crossings of the loopback interface (below 0.1 ms even with every core busy), and a
// sender put off between its time stamp and its send (0.6 ms seen with every core busy). Never
// shorter: a reply leaves only after its delay.
constexpr long long TRANSIT_MICROSECONDS = 1000;

// True when a round trip measured in whole milliseconds (truncated) fits a reply the responder
// held appliedMicroseconds.
inline bool fitsAppliedDelay(long long measuredMilliseconds, long long appliedMicroseconds) {
  return measuredMilliseconds >= appliedMicroseconds / 1000 &&
         measuredMilliseconds <= (appliedMicroseconds + TRANSIT_MICROSECONDS) / 1000;
}

// The whole-millisecond means a program may report for replies held `applied` microseconds, by its
// rule: each round trip truncated to whole milliseconds, and their sum divided by their number,
// truncated. low is -1 for no reply.
struct MeanRange {
  long long low = -1;
  long long high = -1;
};

inline MeanRange meanOfAppliedDelays(const std::vector<long long>& applied) {
  MeanRange range;
  if (applied.empty()) {
    return range;
  }
  long long shortest = 0;
  long long longest = 0;
  for (long long each : applied) {
    shortest += each / 1000;
    longest += (each + TRANSIT_MICROSECONDS) / 1000;
  }
  range.low = shortest / static_cast<long long>(applied.size());
  range.high = longest / static_cast<long long>(applied.size());
  return range;
}

// True when `result` is the mean a program waiting `timeout` ms (and one more, as the echo
// clients do) reports for replies held `applied` microseconds: the mean of those that came in time
// by meanOfAppliedDelays, or -1 for none or for a mean above the time-out. A reply held longer
// than the wait never comes in time; one held less by more than the crossing always does; for one
// between the two, either is right.
inline bool fitsMeanOfReplies(long long result, const std::vector<long long>& applied, int timeout) {
  long long deadline = (static_cast<long long>(timeout) + 1) * 1000;
  std::vector<long long> inTime;
  std::vector<long long> nearTheEnd;
  for (long long each : applied) {
    if (each + TRANSIT_MICROSECONDS < deadline) {
      inTime.push_back(each);
    } else if (each < deadline) {
      nearTheEnd.push_back(each);
    }
  }
  auto fits = [&](const std::vector<long long>& counted) {
    MeanRange mean = meanOfAppliedDelays(counted);
    if (mean.low < 0 || mean.low > timeout) {
      return result == -1;
    }
    return (result >= mean.low && result <= std::min<long long>(mean.high, timeout)) ||
           (result == -1 && mean.high > timeout);
  };
  std::vector<long long> both = inTime;
  both.insert(both.end(), nearTheEnd.begin(), nearTheEnd.end());
  return fits(inTime) || (!nearTheEnd.empty() && fits(both));
}

// How many of `count` echoes a responder given DELAYS ("10,drop,30") answers.
inline std::size_t answeredOf(const std::string& delays, int count) {
  std::vector<bool> answers;
  for (std::size_t start = 0;;) {
    std::size_t comma = delays.find(',', start);
    answers.push_back(delays.substr(start, comma == std::string::npos ? std::string::npos : comma - start) != "drop");
    if (comma == std::string::npos) {
      break;
    }
    start = comma + 1;
  }
  std::size_t answered = 0;
  for (int index = 0; index < count; ++index) {
    answered += answers[static_cast<std::size_t>(index) % answers.size()] ? 1 : 0;
  }
  return answered;
}

} // namespace fixture
