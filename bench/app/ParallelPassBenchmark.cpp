// bench_app_parallel: the program probing many mirrors at once, next to what it is measured
// against in the same run, in a private network namespace of its own.
//
//   speed     100 and 200 mirrors on loopback addresses, echo delays log-uniform from 5 to 300 ms
//             (fixed seed), 10 % that never answer, loop 3, time-out 3000 ms: the program with
//             parallel equal to the mirror count against `fping -C 3 -q -t 3000` on the same
//             addresses. Goal: wall time <= 1.05 x fping's, the true fastest mirror first.
//   speed6    the same over IPv6: 100 mirrors on addresses of 2001:db8::/32 that the benchmark puts on
//             its loopback interface, answered over ICMPv6, against `fping -6 -C 3 -q -t 3000`.
//             Goal: wall time <= 1.05 x fping -6's.
//   accuracy  64 mirrors whose echoes cross one line of 1 Mbit/s, then of 64 kbit/s, each way: how many
//             mirror pairs the program with parallel 64 orders otherwise than the one-after-another
//             pass, next to how many a second one-after-another pass orders otherwise (the noise).
//             Goal: at most 2 % of the pairs at 1 Mbit/s, 5 % at 64 kbit/s.
//
//   bench_app_parallel [speed|speed6|accuracy]     (runs itself through tools/netns-run when it must)

#include "bench/common/ProgramBench.h"
#include "tests/support/FpingReport.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tests/support/Program.h"
#include "tools/icmp-responder/ResponderProcess.h"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using support::LoopbackServer;

constexpr int SILENT = -1;

struct Workload {
  std::vector<std::string> addresses;
  std::vector<int> delays; // milliseconds, or SILENT
};

// Log-uniform delays from 5 to 300 ms, whole milliseconds, and every tenth mirror (at random) silent.
// IPv6 mirrors are 2001:db8::1:1, 2001:db8::1:2, ...
Workload workload(int mirrors, unsigned seed, double silentShare, bool ipv6 = false) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Workload load;
  for (int index = 0; index < mirrors; ++index) {
    char six[32];
    std::snprintf(six, sizeof six, "2001:db8::1:%x", index + 1);
    load.addresses.push_back(ipv6 ? std::string(six) : bench::loopbackAddress(index));
    bool silent = unit(random) < silentShare;
    double delay = 5.0 * std::exp(unit(random) * std::log(60.0));
    load.delays.push_back(silent ? SILENT : static_cast<int>(std::lround(delay)));
  }
  return load;
}

// The responder for the workload, its echoes crossing a line of `rate` bits per second (0: none).
class Responder : public bench::DrainedResponder {
public:
  Responder(const Workload& load, long long rate) : DrainedResponder(argumentsFor(load, rate)) {}

private:
  static std::vector<std::string> argumentsFor(const Workload& load, long long rate) {
    std::vector<std::string> arguments;
    if (rate > 0) {
      arguments = {"--rate", std::to_string(rate)};
    }
    for (std::size_t index = 0; index < load.addresses.size(); ++index) {
      arguments.push_back(load.addresses[index] + "=" +
                          (load.delays[index] == SILENT ? std::string("drop") : std::to_string(load.delays[index])));
    }
    return arguments;
  }
};

// The addresses of the exported rows, top first.
std::vector<std::string> rankedAddresses(const std::string& out) {
  std::vector<std::string> addresses;
  for (std::size_t line = out.find("\r\n") + 2; line < out.size();) {
    std::size_t end = out.find("\r\n", line);
    std::string text = out.substr(line, end - line);
    std::size_t first = text.find('\t');
    std::size_t second = text.find('\t', first + 1);
    std::size_t third = text.find('\t', second + 1);
    addresses.push_back(text.substr(second + 1, third - second - 1));
    line = end + 2;
  }
  return addresses;
}

// The true delay of each answering address.
std::map<std::string, int> delaysOf(const Workload& load) {
  std::map<std::string, int> delays;
  for (std::size_t index = 0; index < load.addresses.size(); ++index) {
    if (load.delays[index] != SILENT) {
      delays[load.addresses[index]] = load.delays[index];
    }
  }
  return delays;
}

// How many of a ranking's first five are among the true five fastest; a mirror that ties with
// the fifth counts as one of them.
int topFiveFound(const std::vector<std::string>& ranked, const Workload& load) {
  std::map<std::string, int> delays = delaysOf(load);
  std::vector<int> sorted;
  for (const auto& entry : delays) {
    sorted.push_back(entry.second);
  }
  std::sort(sorted.begin(), sorted.end());
  int fifth = sorted.at(std::min<std::size_t>(4, sorted.size() - 1));
  int found = 0;
  for (std::size_t index = 0; index < 5 && index < ranked.size(); ++index) {
    auto delay = delays.find(ranked[index]);
    found += delay != delays.end() && delay->second <= fifth ? 1 : 0;
  }
  return found;
}

// Whether the first of a ranking has the smallest true delay (any of those that tie for it).
bool fastestFirst(const std::vector<std::string>& ranked, const Workload& load) {
  std::map<std::string, int> delays = delaysOf(load);
  int smallest = INT32_MAX;
  for (const auto& entry : delays) {
    smallest = std::min(smallest, entry.second);
  }
  return !ranked.empty() && delays.count(ranked[0]) != 0 && delays[ranked[0]] == smallest;
}

// fping on the workload's addresses: how long it took, and the hosts that answered by their mean.
struct FpingRun {
  double seconds = 0;
  std::vector<std::string> ranked;
};

FpingRun runFping(const Workload& load, bool ipv6 = false) {
  FpingRun run;
  auto start = std::chrono::steady_clock::now();
  std::vector<std::pair<double, std::string>> means;
  for (const support::FpingMean& mean :
       support::fpingMeans(ipv6 ? "-6 -C 3 -q -t 3000" : "-C 3 -q -t 3000", load.addresses)) {
    means.emplace_back(mean.milliseconds, mean.host);
  }
  run.seconds = bench::secondsSince(start);
  std::stable_sort(means.begin(), means.end());
  for (const auto& mean : means) {
    run.ranked.push_back(mean.second);
  }
  return run;
}

std::string settings(const char* page, int parallel) {
  return std::string("page\thttp://") + page + "/downloadsite.html\nloop\t3\ntimeout\t3000\nparallel\t" +
         std::to_string(parallel) + "\n";
}

std::vector<support::Mirror> pageOf(const Workload& load) {
  std::vector<support::Mirror> mirrors;
  for (std::size_t index = 0; index < load.addresses.size(); ++index) {
    mirrors.push_back({"M" + std::to_string(index), "Mirror " + std::to_string(index), load.addresses[index]});
  }
  return mirrors;
}

// The program with parallel equal to the mirror count against fping on the same addresses.
int againstFping(const Workload& load, bool ipv6) {
  const int mirrors = static_cast<int>(load.addresses.size());
  const char* fpingName = ipv6 ? "fping -6" : "fping";
  Responder responder(load, 0);
  if (!responder.ready()) {
    std::fprintf(stderr, "%s\n", responder.error().c_str());
    return 2;
  }
  LoopbackServer page("127.0.0.1", 80, LoopbackServer::page(support::mirrorListPage(pageOf(load))));
  FpingRun fping = runFping(load, ipv6);
  support::Run run = support::runProgram({"--batch"}, settings("127.0.0.1", mirrors), {}, 300);
  if (run.exitCode != 0) {
    std::fprintf(stderr, "the batch run failed (%d): %s\n", run.exitCode, run.err.c_str());
    return 1;
  }
  std::vector<std::string> ranked = rankedAddresses(run.out);
  bool first = fastestFirst(ranked, load);
  std::printf("%d %smirrors (%s10 %% silent, delays 5 to 300 ms, loop 3, time-out 3000 ms)\n", mirrors,
              ipv6 ? "IPv6 " : "", ipv6 ? "ICMPv6; " : "");
  std::printf("  baseline: %-28s %7.2f s   true top 5 in its top 5: %d/5\n",
              (std::string(fpingName) + " -C 3 -q -t 3000").c_str(), fping.seconds, topFiveFound(fping.ranked, load));
  std::printf("  zarnok-mirrors, parallel %-3d           %7.2f s   true top 5 in its top 5: %d/5   = %.2f x %s "
              "(goal <= 1.05)\n",
              mirrors, run.seconds, topFiveFound(ranked, load), run.seconds / fping.seconds, fpingName);
  std::printf("  the true fastest mirror first: zarnok-mirrors %s, %s %s\n", first ? "yes" : "NO", fpingName,
              fastestFirst(fping.ranked, load) ? "yes" : "NO");
  return first ? 0 : 1;
}

int speed() {
  int status = 0;
  for (int mirrors : {100, 200}) {
    status |= againstFping(workload(mirrors, 16U + static_cast<unsigned>(mirrors), 0.1), false);
    if (status == 2) {
      return status;
    }
  }
  return status;
}

int speed6() {
  const int mirrors = 100;
  Workload load = workload(mirrors, 16U + static_cast<unsigned>(mirrors), 0.1, true);
  for (const std::string& address : load.addresses) {
    if (!fixture::addLoopbackAddress6(address)) {
      std::fprintf(stderr, "cannot put %s on the loopback interface\n", address.c_str());
      return 2;
    }
  }
  return againstFping(load, true);
}

// Pairs of mirrors (answering in both lists) that the two lists put in opposite orders.
int swappedPairs(const std::vector<std::string>& first, const std::vector<std::string>& second, int& pairs) {
  std::map<std::string, std::size_t> place;
  for (std::size_t index = 0; index < second.size(); ++index) {
    place[second[index]] = index;
  }
  int swapped = 0;
  pairs = 0;
  for (std::size_t a = 0; a < first.size(); ++a) {
    for (std::size_t b = a + 1; b < first.size(); ++b) {
      ++pairs;
      swapped += place.at(first[a]) > place.at(first[b]) ? 1 : 0;
    }
  }
  return swapped;
}

int accuracy() {
  Workload load = workload(64, 64U, 0.0);
  LoopbackServer page("127.0.0.1", 80, LoopbackServer::page(support::mirrorListPage(pageOf(load))));
  std::printf("64 mirrors, delays 5 to 300 ms, loop 3, echoes crossing one slow line each way\n");
  for (long long rate : {1000000LL, 64000LL}) {
    Responder responder(load, rate);
    if (!responder.ready()) {
      std::fprintf(stderr, "%s\n", responder.error().c_str());
      return 2;
    }
    support::Run sequential = support::runProgram({"--batch"}, settings("127.0.0.1", 1), {}, 300);
    support::Run again = support::runProgram({"--batch"}, settings("127.0.0.1", 1), {}, 300);
    support::Run parallel = support::runProgram({"--batch"}, settings("127.0.0.1", 64), {}, 300);
    if (sequential.exitCode != 0 || again.exitCode != 0 || parallel.exitCode != 0) {
      std::fprintf(stderr, "a batch run failed: %s%s%s\n", sequential.err.c_str(), again.err.c_str(),
                   parallel.err.c_str());
      return 1;
    }
    int pairs = 0;
    int noise = swappedPairs(rankedAddresses(sequential.out), rankedAddresses(again.out), pairs);
    int swapped = swappedPairs(rankedAddresses(sequential.out), rankedAddresses(parallel.out), pairs);
    double goal = rate >= 1000000 ? 2.0 : 5.0;
    std::printf("  %4lld kbit/s: baseline: a second one-after-another pass swaps %3d of %d pairs (%.1f %%), %.2f s\n",
                rate / 1000, noise, pairs, 100.0 * noise / pairs, again.seconds);
    std::printf("               parallel 64 swaps                          %3d of %d pairs (%.1f %%, goal <= %.0f %%), "
                "%.2f s against %.2f s\n",
                swapped, pairs, 100.0 * swapped / pairs, goal, parallel.seconds, sequential.seconds);
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (int failed = bench::runInOwnNetwork(argc, argv); failed >= 0) {
    return failed;
  }
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
  setrlimit(RLIMIT_NOFILE, &files);
  if (!bench::prepareEchoes()) {
    return 2;
  }
  int status = 0;
  if (mode.empty() || mode == "speed") {
    status |= speed();
  }
  if (mode.empty() || mode == "speed6") {
    status |= speed6();
  }
  if (mode.empty() || mode == "accuracy") {
    status |= accuracy();
  }
  return status;
}
