// One event round trip between two threads (A signals and waits; B wakes and signals back), next to
// the same ping-pong over a bare mutex and condition variable, measured in the same run. The goal is
// at most 1.5 times the bare figure; the ratio is printed at the end.

#include "platform/api/Kernel.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

void eventRoundTrip(benchmark::State& state) {
  HANDLE ping = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE pong = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  bool stop = false; // written before the last ping; the event orders it for B
  std::thread partner([&] {
    for (;;) {
      WaitForSingleObject(ping, INFINITE);
      if (stop) {
        return;
      }
      SetEvent(pong);
    }
  });
  for (auto _ : state) {
    SetEvent(ping);
    WaitForSingleObject(pong, INFINITE);
  }
  stop = true;
  SetEvent(ping);
  partner.join();
  CloseHandle(ping);
  CloseHandle(pong);
}
BENCHMARK(eventRoundTrip)->UseRealTime()->MinTime(1.0);

void conditionVariableRoundTrip(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable toPartner;
  std::condition_variable toMain;
  int turn = 0; // 1: partner's turn, 2: main's turn, 3: stop
  std::thread partner([&] {
    for (;;) {
      std::unique_lock lock(mutex);
      toPartner.wait(lock, [&] { return turn == 1 || turn == 3; });
      if (turn == 3) {
        return;
      }
      turn = 2;
      lock.unlock();
      toMain.notify_one();
    }
  });
  for (auto _ : state) {
    {
      std::lock_guard guard(mutex);
      turn = 1;
    }
    toPartner.notify_one();
    std::unique_lock lock(mutex);
    toMain.wait(lock, [&] { return turn == 2; });
  }
  {
    std::lock_guard guard(mutex);
    turn = 3;
  }
  toPartner.notify_one();
  partner.join();
}
BENCHMARK(conditionVariableRoundTrip)->UseRealTime()->MinTime(1.0);

// Keeps the console output and remembers each benchmark's real time per iteration.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.iterations > 0) {
        nanoseconds[run.benchmark_name()] = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> nanoseconds;
};

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  double ours = 0;
  double bare = 0;
  for (const auto& [name, time] : reporter.nanoseconds) {
    if (name.starts_with("eventRoundTrip")) {
      ours = time;
    } else if (name.starts_with("conditionVariableRoundTrip")) {
      bare = time;
    }
  }
  if (ours > 0 && bare > 0) {
    std::printf("event round trip %.0f ns, bare condition variable %.0f ns: ratio %.2f (goal at most 1.50)\n", ours,
                bare, ours / bare);
  }
  return 0;
}
