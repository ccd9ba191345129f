// Echo costs in a private network namespace (the program re-runs itself through tools/netns-run):
//  1. one IcmpSendEcho to 127.0.0.1 against a bare echo over the same kind of socket, answered by
//     the kernel; goal: at most 1.2 times the bare echo plus 20 us;
//  2. reported round trips against tools/icmp-responder with delays of 5, 50 and 200 ms; goal:
//     within 1 ms of the delay plus the bare loopback time.
// Figures and baselines are printed from the same run.

#include "platform/api/Icmp.h"
#include "platform/icmp/EchoSocket.h"
#include "tools/icmp-responder/ResponderProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace {

// Two benchmark functions run with the argument 1 for ping sockets and 0 for raw ones, and the
// reporter files their times under the run names. After both have run, main looks the times up in
// pairs, per socket kind, and prints the comparison. The delay table comes last, because it turns
// off the kernel's echo replies, which the benchmarks need. All of this changes network settings,
// so main first makes sure it is in a private namespace and otherwise replaces itself with the
// helper that makes one.
const IPAddr LOOPBACK = htonl(INADDR_LOOPBACK);
// Already in network byte order on a little-endian machine: the value 0x0200007F lies in memory as
// the bytes 127, 0, 0, 2.
const IPAddr RESPONDER = 127U | (2U << 24); // 127.0.0.2

// Has to come before a socket is opened, because Linux checks the group range when a ping socket
// is created.
bool usePingSockets(bool ping) { return fixture::allowPingSockets(ping); }

// A bare echo: one request, one poll, reads until its reply. The baseline for IcmpSendEcho.
class BareEcho {
public:
  // A failed socket call leaves the descriptor negative; callers ask ok() before they use echo().
  explicit BareEcho(bool ping) : m_ping(ping) {
    m_descriptor = ping ? socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP) : socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (!ping && m_descriptor >= 0) {
      // A set bit blocks that ICMP type, so this mask lets echo replies (type 0) through and
      // nothing else. Without it a raw socket on loopback would also receive the request it has
      // just sent.
      icmp_filter filter{~(1U << ICMP_ECHOREPLY)};
      setsockopt(m_descriptor, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    }
  }
  ~BareEcho() {
    if (m_descriptor >= 0) {
      close(m_descriptor);
    }
  }
  bool ok() const { return m_descriptor >= 0; }

  // Returns false when sending fails or a poll ends without a packet. Packets that don't match are
  // read and dropped, and the wait goes on.
  bool echo(IPAddr to) {
    // Type, code, two checksum bytes, identifier 0x1234, sequence. The checksum must be zero while
    // the sum below is taken.
    unsigned char request[8] = {ICMP_ECHO, 0, 0, 0, 0x12, 0x34, 0, 0};
    ++m_sequence;
    // The low 16 bits of the counter go out high byte first: 258 becomes 1, 2.
    request[6] = static_cast<unsigned char>(m_sequence >> 8);
    request[7] = static_cast<unsigned char>(m_sequence);
    if (!m_ping) {
      // A ping socket gets its checksum from the kernel, a raw one does not. For sequence 1 the
      // words 0x0800, 0, 0x1234 and 1 add up to 0x1A35, and the complement 0xE5CA is sent. One
      // fold is enough: even sequence 0xFFFF gives 0x11A33, which folds to 0x1A34.
      std::uint32_t sum = 0;
      for (int index = 0; index < 8; index += 2) {
        sum += static_cast<std::uint32_t>(request[index] << 8 | request[index + 1]);
      }
      sum = (sum & 0xFFFF) + (sum >> 16);
      std::uint16_t checksum = htons(static_cast<std::uint16_t>(~sum));
      std::memcpy(request + 2, &checksum, 2);
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = to;
    if (sendto(m_descriptor, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&target), sizeof target) < 0) {
      return false;
    }
    unsigned char reply[256];
    for (;;) {
      pollfd entry{m_descriptor, POLLIN, 0};
      if (poll(&entry, 1, 1000) <= 0) {
        return false;
      }
      ssize_t received = recv(m_descriptor, reply, sizeof reply, 0);
      // A raw socket delivers the IP header too, whose length in 4-byte words is the low half of
      // its first byte: 0x45 gives 5 * 4 = 20. A ping socket delivers the ICMP message alone.
      std::size_t header = m_ping ? 0 : static_cast<std::size_t>(reply[0] & 0x0F) * 4;
      // A failed recv gives -1 and fails the length test. The sequence alone is matched, since the
      // kernel puts its own identifier into a ping socket's requests.
      if (received >= static_cast<ssize_t>(header + 8) && reply[header] == ICMP_ECHOREPLY &&
          reply[header + 6] == request[6] && reply[header + 7] == request[7]) {
        return true;
      }
    }
  }

private:
  bool m_ping;
  int m_descriptor = -1;
  unsigned m_sequence = 0;
};

// The socket is opened before the timed loop, so an iteration costs one send and the wait for its
// reply.
void bareEcho(benchmark::State& state) {
  bool ping = state.range(0) == 1;
  if (!usePingSockets(ping)) {
    state.SkipWithError("cannot set ping_group_range");
    return;
  }
  BareEcho bare(ping);
  if (!bare.ok()) {
    state.SkipWithError("socket kind not available");
    return;
  }
  for (auto _ : state) {
    if (!bare.echo(LOOPBACK)) {
      state.SkipWithError("no reply");
      return;
    }
  }
}

void icmpSendEcho(benchmark::State& state) {
  bool ping = state.range(0) == 1;
  if (!usePingSockets(ping)) {
    state.SkipWithError("cannot set ping_group_range");
    return;
  }
  HANDLE handle = IcmpCreateFile();
  auto socket = platform::HandleTable::instance().findAs<platform::EchoSocket>(handle);
  // Checks which kind of socket the handle really got, so that a time is never filed under the
  // other kind and compared with the wrong baseline.
  if (socket == nullptr || (socket->kind() == platform::EchoSocket::Kind::Ping) != ping) {
    state.SkipWithError("socket kind not available");
    IcmpCloseHandle(handle);
    return;
  }
  // Lets go of the socket here; otherwise this reference would last beyond IcmpCloseHandle.
  socket.reset();
  IP_OPTION_INFORMATION options{};
  options.Ttl = 127;
  struct {
    ICMP_ECHO_REPLY record;
    char data[64];
  } reply;
  for (auto _ : state) {
    if (IcmpSendEcho(handle, LOOPBACK, nullptr, 0, &options, &reply, sizeof(ICMP_ECHO_REPLY), 1000) != 1) {
      state.SkipWithError("no reply");
      // Leaves the loop rather than the function, so that the handle is still closed.
      break;
    }
  }
  IcmpCloseHandle(handle);
}

// The argument name and the minimum time become part of the run's name, as in
// "bareEcho/ping:1/min_time:0.500". main searches for exactly that text, so a change here must be
// made there too.
BENCHMARK(bareEcho)->Arg(1)->Arg(0)->ArgName("ping")->MinTime(0.5);
BENCHMARK(icmpSendEcho)->Arg(1)->Arg(0)->ArgName("ping")->MinTime(0.5);

// Keeps each run's mean real time per iteration in nanoseconds, by name.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.error_occurred) {
        // The adjusted time is per iteration in the run's own unit, and the factor turns it into
        // nanoseconds: 1 for a run in nanoseconds, 1000 for one in microseconds.
        nanoseconds[run.benchmark_name()] =
            run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> nanoseconds;
};

// For an even count this is the upper of the two middle values: index 100 of 200. No values give
// 0.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

double secondsNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void delayTable() {
  std::printf("\nRound trips against icmp-responder (ping socket; 10 echoes per delay)\n");
  usePingSockets(true);
  BareEcho bare(true);
  std::vector<double> bareTimes;
  // Measured while the kernel still answers. If the socket could not be opened the loop is skipped
  // and the baseline is 0.
  for (int index = 0; index < 200 && bare.ok(); ++index) {
    double start = secondsNow();
    if (bare.echo(LOOPBACK)) {
      bareTimes.push_back((secondsNow() - start) * 1e3);
    }
  }
  double bareMilliseconds = median(bareTimes);
  // The kernel answers for the whole loopback range, so its immediate reply would otherwise arrive
  // before the responder's delayed one.
  if (!fixture::writeSysctl("net/ipv4/icmp_echo_ignore_all", "1")) {
    std::printf("cannot switch the kernel's echo replies off\n");
    return;
  }
  HANDLE handle = IcmpCreateFile();
  std::printf("%8s %14s %12s %12s %12s %8s\n", "delay ms", "bare loop ms", "reported min", "reported max",
              "worst off ms", "goal");
  for (int delay : {5, 50, 200}) {
    fixture::ResponderProcess responder({"127.0.0.2=" + std::to_string(delay)});
    if (!responder.ready()) {
      std::printf("%8d responder: %s\n", delay, responder.error().c_str());
      continue;
    }
    ULONG lowest = ~0U;
    ULONG highest = 0;
    double worst = 0;
    int answered = 0;
    for (int index = 0; index < 10; ++index) {
      struct {
        ICMP_ECHO_REPLY record;
        char data[64];
      } reply;
      if (IcmpSendEcho(handle, RESPONDER, nullptr, 0, nullptr, &reply, sizeof(ICMP_ECHO_REPLY), 1000) == 1) {
        ++answered;
        lowest = std::min(lowest, reply.record.RoundTripTime);
        highest = std::max(highest, reply.record.RoundTripTime);
        // The reported time is in whole milliseconds. With a delay of 50 and a bare time of 0.02,
        // a report of 51 is off by 0.98 and meets the goal, while 49 is off by 1.02 and misses it.
        worst = std::max(worst, std::fabs(reply.record.RoundTripTime - (delay + bareMilliseconds)));
      }
    }
    std::printf("%8d %14.4f %12lu %12lu %12.3f %8s%s\n", delay, bareMilliseconds, static_cast<unsigned long>(lowest),
                static_cast<unsigned long>(highest), worst, worst <= 1.0 ? "met" : "MISSED",
                answered == 10 ? "" : " (echoes lost)");
  }
  IcmpCloseHandle(handle);
  fixture::writeSysctl("net/ipv4/icmp_echo_ignore_all", "0");
}

} // namespace

int main(int argc, char** argv) {
  if (!fixture::inPrivateNetworkNamespace()) {
    // Tested before the helper is started, so that the program does not go round in circles where
    // no namespace can be made. The exit code 0 keeps this from counting as a failure.
    if (std::getenv("ZARNOK_NO_NETNS") != nullptr) {
      std::printf("net_echo_bench: no private network namespace can be made here; nothing measured\n");
      return 0;
    }
    // The helper's path comes first, then this program's own path and arguments for it to run.
    // execv returns only when it fails, so the lines after it are the error path.
    std::vector<char*> arguments{const_cast<char*>(TAMSA_SOURCE_DIR "/tools/netns-run")};
    arguments.insert(arguments.end(), argv, argv + argc);
    arguments.push_back(nullptr);
    execv(arguments[0], arguments.data());
    std::perror("net_echo_bench: tools/netns-run");
    return 1;
  }
  fixture::writeSysctl("net/ipv4/icmp_echo_ignore_all", "0");
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf(
      "\nIcmpSendEcho to 127.0.0.1 against a bare echo over the same socket kind (goal: <= 1.2 x bare + 20 us)\n");
  for (const char* kind : {"ping:1", "ping:0"}) {
    auto bareTime = reporter.nanoseconds.find(std::string("bareEcho/") + kind + "/min_time:0.500");
    auto echoTime = reporter.nanoseconds.find(std::string("icmpSendEcho/") + kind + "/min_time:0.500");
    const char* name = kind[5] == '1' ? "ping socket" : "raw socket";
    if (bareTime == reporter.nanoseconds.end() || echoTime == reporter.nanoseconds.end()) {
      std::printf("  %-12s not measured\n", name);
      continue;
    }
    double bare = bareTime->second / 1000;
    double echo = echoTime->second / 1000;
    // A bare echo of 10 us allows 1.2 * 10 + 20 = 32 us.
    double limit = 1.2 * bare + 20;
    std::printf("  %-12s bare %7.2f us  IcmpSendEcho %7.2f us  limit %7.2f us  %s\n", name, bare, echo, limit,
                echo <= limit ? "met" : "MISSED");
  }
  delayTable();
  benchmark::Shutdown();
  return 0;
}
