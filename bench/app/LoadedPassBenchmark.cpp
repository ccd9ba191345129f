// bench_app_loaded: the batch pass of zarnok-mirrors on two processors that two CPU-bound
// processes share with it, next to the same run on the same two processors idle, and next to bare
// echoes pinned the same way in the same run. Two figures:
//   - a 1000-row page at loop 0 (no echo at all: the pass's own work, the list and the trips to
//     the window thread): loaded at most 2 x idle. Next to it, a reference subject started the same
//     way on the same processors, idle and loaded in turn with the page: one thread of processor
//     work and no hand-off at all, as long on idle processors as the page run. What the busy
//     processes' fair share does to work of that length shows there; what the page run takes
//     beyond it is its own waits;
//   - the zero-delay pass over 1000 mirrors at loop 3: at most 1.5 x its 3000 bare echoes, idle and
//     loaded.
// The busy processes are plain spinning children pinned one to each processor, ended by their
// process ids. Idle and loaded runs take turns, and each figure is the median of its rounds, printed
// with the middle half of its runs. The short loop-0 run is made several times in each round, so
// that a run disturbed by the rest of the machine weighs less in its median. The benchmark itself,
// its page server and the echo responder run on the other processors it may use.
//
//   bench_app_loaded [processors]     e.g. "10,11" (the default); runs itself through tools/netns-run
//   bench_app_loaded --reference-work STEPS ...   the reference subject (the words after are ignored)

#include "bench/common/ProgramBench.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tests/support/Program.h"
#include "tools/icmp-responder/ResponderProcess.h"

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using support::LoopbackServer;

constexpr int MIRRORS = 1000;
constexpr int ROUNDS = 7;
// Loop-0 runs in each round, idle and loaded alike.
constexpr int LOOP_ZERO_RUNS = 5;

using bench::median;

// The middle half of the values, in milliseconds: "12.1-15.3".
std::string middleHalf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  char text[48];
  std::snprintf(text, sizeof text, "%.1f-%.1f", values[values.size() / 4] * 1000,
                values[(3 * values.size()) / 4] * 1000);
  return text;
}

std::vector<int> processorsOf(const std::string& list) {
  std::vector<int> processors;
  std::stringstream stream(list);
  std::string item;
  while (std::getline(stream, item, ',')) {
    processors.push_back(std::atoi(item.c_str()));
  }
  return processors;
}

cpu_set_t setOf(const std::vector<int>& processors) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int processor : processors) {
    CPU_SET(processor, &set);
  }
  return set;
}

// One spinning child per processor, pinned there.
class BusyProcessors {
public:
  explicit BusyProcessors(const std::vector<int>& processors) {
    for (int processor : processors) {
      pid_t child = fork();
      if (child == 0) {
        cpu_set_t set = setOf({processor});
        sched_setaffinity(0, sizeof set, &set);
        volatile unsigned long counter = 0;
        for (;;) {
          counter = counter + 1;
        }
      }
      if (child > 0) {
        m_children.push_back(child);
      }
    }
  }
  ~BusyProcessors() {
    for (pid_t child : m_children) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
  }
  BusyProcessors(const BusyProcessors&) = delete;
  BusyProcessors& operator=(const BusyProcessors&) = delete;

private:
  std::vector<pid_t> m_children;
};

// count echoes to the addresses in turn, each awaited before the next is sent, from a thread
// pinned to the processors given.
double bareEchoes(const std::vector<std::string>& addresses, int count, const std::vector<int>& processors) {
  double seconds = -1;
  std::thread worker([&] {
    cpu_set_t set = setOf(processors);
    sched_setaffinity(0, sizeof set, &set);
    seconds = bench::bareEchoes(addresses, count);
  });
  worker.join();
  return seconds;
}

// The reference subject's work: a pseudo-random walk over a table the size of a mid-level cache,
// with no system call and no other thread.
std::uint32_t referenceWork(long steps) {
  std::vector<std::uint32_t> cells(1 << 16);
  std::uint64_t state = 0x9e3779b97f4a7c15ULL;
  for (long step = 0; step < steps; ++step) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    cells[state & 0xffff] += static_cast<std::uint32_t>(state >> 32);
  }
  std::uint32_t sum = 0;
  for (std::uint32_t cell : cells) {
    sum += cell;
  }
  return sum;
}

// Steps of the reference's work per second, timed here.
double referenceStepsPerSecond() {
  constexpr long STEPS = 4'000'000;
  std::vector<double> seconds;
  for (int round = 0; round < 5; ++round) {
    const auto start = std::chrono::steady_clock::now();
    volatile std::uint32_t sink = referenceWork(STEPS);
    static_cast<void>(sink);
    seconds.push_back(bench::secondsSince(start));
  }
  return STEPS / median(seconds);
}

struct Figures {
  double loopZero = 0;
  double reference = 0;
  double pass = 0;
  double echoes = 0;
};

} // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "--reference-work") == 0) {
    volatile std::uint32_t sink = referenceWork(std::atol(argv[2]));
    static_cast<void>(sink);
    return 0;
  }
  if (int failed = bench::runInOwnNetwork(argc, argv); failed >= 0) {
    return failed;
  }
  const std::string processorList = argc > 1 ? argv[1] : "10,11";
  const std::vector<int> processors = processorsOf(processorList);
  // The measuring side (this process, its page server and the echo responder it starts) keeps off
  // the processors under test, so that the busy processes load only what is measured.
  cpu_set_t others;
  if (sched_getaffinity(0, sizeof others, &others) == 0) {
    for (int processor : processors) {
      CPU_CLR(processor, &others);
    }
    if (CPU_COUNT(&others) > 0) {
      sched_setaffinity(0, sizeof others, &others);
    }
  }
  if (!bench::prepareEchoes()) {
    return 2;
  }
  const bench::ZeroDelayMirrors mirrors = bench::zeroDelayMirrors(MIRRORS);
  const std::vector<std::string>& addresses = mirrors.addresses;
  bench::DrainedResponder responder(mirrors.responderArguments);
  if (!responder.ready()) {
    std::fprintf(stderr, "%s\n", responder.error().c_str());
    return 2;
  }
  LoopbackServer page("127.0.0.1", 80, LoopbackServer::page(support::mirrorListPage(mirrors.page)));
  const std::string address = "page\thttp://127.0.0.1/downloadsite.html\ntimeout\t1000\n";

  auto run = [&](const std::string& settings) {
    support::Launch launch;
    launch.arguments = {"--batch", "--quiet"};
    launch.settings = settings;
    launch.wrapper = {"/usr/bin/taskset", "-c", processorList};
    support::Run result = support::runProgram(launch, 600);
    if (result.exitCode != 0) {
      std::fprintf(stderr, "the batch run failed (%d): %s\n", result.exitCode, result.err.c_str());
    }
    return result.seconds;
  };
  const std::string loopZero = address + "loop\t0\n";
  // The reference subject is this benchmark's own executable, started by the same runner, in a
  // fresh working folder with the same settings file, behind the same taskset; the program's name
  // and arguments follow its own and are not used.
  char self[4096] = {};
  if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
    std::perror("/proc/self/exe");
    return 2;
  }
  auto runReference = [&](long steps) {
    support::Launch launch;
    launch.arguments = {"--batch", "--quiet"};
    launch.settings = loopZero;
    launch.wrapper = {"/usr/bin/taskset", "-c", processorList, self, "--reference-work", std::to_string(steps)};
    return support::runProgram(launch, 600).seconds;
  };
  // The reference's length on idle processors is made the page run's: its start measured with no
  // work, its work timed here, then corrected once against a few runs of it.
  auto medianOf = [](int count, auto subject) {
    std::vector<double> values;
    for (int repeat = 0; repeat < count; ++repeat) {
      values.push_back(subject());
    }
    return median(values);
  };
  const double pageIdle = medianOf(9, [&] { return run(loopZero); });
  const double referenceStart = medianOf(9, [&] { return runReference(0); });
  long referenceSteps = static_cast<long>(std::max(pageIdle - referenceStart, 0.001) * referenceStepsPerSecond());
  const double firstTry = medianOf(9, [&] { return runReference(referenceSteps); });
  if (firstTry > referenceStart) {
    referenceSteps = static_cast<long>(referenceSteps * (pageIdle - referenceStart) / (firstTry - referenceStart));
  }
  struct Series {
    std::vector<double> loopZero;
    std::vector<double> reference;
    std::vector<double> passes;
    std::vector<double> echoes;
    Figures medians() const { return {median(loopZero), median(reference), median(passes), median(echoes)}; }
  };
  auto measure = [&](Series& series) {
    // The page run and the reference take turns, so that both see the processors as they are.
    for (int repeat = 0; repeat < LOOP_ZERO_RUNS; ++repeat) {
      series.loopZero.push_back(run(loopZero));
      series.reference.push_back(runReference(referenceSteps));
    }
    series.passes.push_back(run(address + "loop\t3\n"));
    series.echoes.push_back(bareEchoes(addresses, 3 * MIRRORS, processors));
  };
  // Idle and loaded in turn, round after round, so that both see the machine as it is at the time.
  Series idleSeries;
  Series loadedSeries;
  for (int round = 0; round < ROUNDS; ++round) {
    measure(idleSeries);
    BusyProcessors busy(processors);
    measure(loadedSeries);
  }
  const Figures idle = idleSeries.medians();
  const Figures loaded = loadedSeries.medians();

  std::printf("processors %s; loaded: one spinning process pinned to each\n", processorList.c_str());
  std::printf("%-44s %10s %10s %8s\n", "", "idle ms", "loaded ms", "loaded/idle");
  std::printf("%-44s %10.1f %10.1f %8.2f   (goal <= 2)\n", "1000-row page at loop 0", idle.loopZero * 1000,
              loaded.loopZero * 1000, loaded.loopZero / idle.loopZero);
  std::printf("%-44s %10.1f %10.1f %8.2f   (its start alone %.1f ms idle)\n",
              "reference: one thread of work, no hand-off", idle.reference * 1000, loaded.reference * 1000,
              loaded.reference / idle.reference, referenceStart * 1000);
  std::printf("%-44s %10.1f %10.1f %+8.2f\n", "page run beyond the reference", (idle.loopZero - idle.reference) * 1000,
              (loaded.loopZero - loaded.reference) * 1000,
              loaded.loopZero / idle.loopZero - loaded.reference / idle.reference);
  std::printf("%-44s %10.1f %10.1f %8.2f\n", "baseline: 3000 bare echoes, pinned the same", idle.echoes * 1000,
              loaded.echoes * 1000, loaded.echoes / idle.echoes);
  std::printf("%-44s %10.1f %10.1f %8.2f\n", "pass over 1000 mirrors, loop 3, zero delay", idle.pass * 1000,
              loaded.pass * 1000, loaded.pass / idle.pass);
  std::printf("%-44s %10.2f %10.2f            (goal <= 1.5)\n", "pass / bare echoes", idle.pass / idle.echoes,
              loaded.pass / loaded.echoes);
  std::printf("middle half of the runs, ms (idle; loaded): loop 0 (%zu runs each) %s; %s\n", idleSeries.loopZero.size(),
              middleHalf(idleSeries.loopZero).c_str(), middleHalf(loadedSeries.loopZero).c_str());
  std::printf("  reference (%zu each, %ld steps) %s; %s\n", idleSeries.reference.size(), referenceSteps,
              middleHalf(idleSeries.reference).c_str(), middleHalf(loadedSeries.reference).c_str());
  std::printf("  bare echoes (%zu each) %s; %s   pass %s; %s\n", idleSeries.echoes.size(),
              middleHalf(idleSeries.echoes).c_str(), middleHalf(loadedSeries.echoes).c_str(),
              middleHalf(idleSeries.passes).c_str(), middleHalf(loadedSeries.passes).c_str());
  return 0;
}
