#pragma once
// What the benchmarks of the whole program share: running themselves in a network namespace of
// their own, the echo responder with its output read as it comes, the bare echoes a pass is
// measured against, and the median of a few rounds. POSIX; benchmark code only.

#include "tests/support/MirrorListPage.h"
#include "tools/icmp-responder/ResponderProcess.h"

#include <arpa/inet.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace bench {

inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The index-th of the loopback addresses 127.0.1.1, 127.0.1.2, ..., 250 to each third byte.
inline std::string loopbackAddress(int index) {
  return "127.0." + std::to_string(1 + index / 250) + "." + std::to_string(1 + index % 250);
}

// Outside a network namespace of its own, runs the benchmark again through tools/netns-run and
// gives the exit code for a failed start; inside one, gives -1 and the benchmark goes on.
inline int runInOwnNetwork(int argc, char** argv) {
  if (fixture::inPrivateNetworkNamespace()) {
    return -1;
  }
  std::string runner = std::string(TAMSA_SOURCE_DIR) + "/tools/netns-run";
  std::vector<char*> arguments{runner.data()};
  for (int index = 0; index < argc; ++index) {
    arguments.push_back(argv[index]);
  }
  arguments.push_back(nullptr);
  execv(runner.c_str(), arguments.data());
  std::perror("tools/netns-run");
  return 2;
}

// Ping sockets for everyone in the namespace, and the kernel's own echo replies off; says so on
// standard error when they cannot be set.
inline bool prepareEchoes() {
  if (!fixture::prepareEchoNamespace(true)) {
    std::fprintf(stderr, "cannot set the namespace's ICMP sysctls\n");
    return false;
  }
  return true;
}

// The mirrors of a zero-delay pass: `rows` rows on the page, the first 1000 each on an address of
// its own that the responder answers at once, the later ones sharing those addresses in turn.
struct ZeroDelayMirrors {
  std::vector<std::string> addresses;
  std::vector<std::string> responderArguments;
  std::vector<support::Mirror> page;
};

inline ZeroDelayMirrors zeroDelayMirrors(int rows) {
  ZeroDelayMirrors mirrors;
  for (int index = 0; index < rows; ++index) {
    if (index < 1000) {
      mirrors.addresses.push_back(loopbackAddress(index));
      mirrors.responderArguments.push_back(mirrors.addresses.back() + "=0");
    }
    mirrors.page.push_back(
        {"M" + std::to_string(index), "Mirror " + std::to_string(index), loopbackAddress(index % 1000)});
  }
  return mirrors;
}

// The echo responder, with a thread that reads its line per request so that its output pipe never
// fills up.
class DrainedResponder {
public:
  explicit DrainedResponder(const std::vector<std::string>& arguments)
      : m_process(std::make_unique<fixture::ResponderProcess>(arguments)) {
    m_drain = std::thread([this] {
      std::size_t seen = 0;
      while (m_running.load()) {
        seen = m_process->requests(seen + 100000, 100).size();
      }
    });
  }
  ~DrainedResponder() {
    m_running = false;
    m_drain.join();
  }
  DrainedResponder(const DrainedResponder&) = delete;
  DrainedResponder& operator=(const DrainedResponder&) = delete;

  bool ready() { return m_process->ready(); }
  std::string error() { return m_process->error(); }

private:
  std::unique_ptr<fixture::ResponderProcess> m_process;
  std::atomic<bool> m_running{true};
  std::thread m_drain;
};

// count echoes over a ping socket to the addresses in turn, each awaited before the next is sent:
// the seconds they took, or -1 without a ping socket.
inline double bareEchoes(const std::vector<std::string>& addresses, int count) {
  int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (socket < 0) {
    std::perror("ping socket");
    return -1;
  }
  auto start = std::chrono::steady_clock::now();
  for (int index = 0; index < count; ++index) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    inet_pton(AF_INET, addresses[index % addresses.size()].c_str(), &where.sin_addr);
    unsigned char packet[8 + 32] = {};
    icmphdr* header = reinterpret_cast<icmphdr*>(packet);
    header->type = ICMP_ECHO;
    header->un.echo.sequence = htons(static_cast<uint16_t>(index));
    sendto(socket, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&where), sizeof where);
    unsigned char reply[128];
    pollfd entry{socket, POLLIN, 0};
    if (poll(&entry, 1, 1000) <= 0 || recv(socket, reply, sizeof reply, 0) <= 0) {
      std::fprintf(stderr, "echo %d unanswered\n", index);
    }
  }
  double seconds = secondsSince(start);
  close(socket);
  return seconds;
}

} // namespace bench
