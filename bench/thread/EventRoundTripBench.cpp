// One event round trip between two threads (A signals and waits; B wakes and signals back), next to
// the same ping-pong over a bare mutex and condition variable, measured in the same run. The goal is
// at most 1.5 times the bare figure; the ratio is printed at the end.

#include "bench/common/EventPingPong.h"
#include "bench/common/RecordingReporter.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

// The event round trip is the ping-pong itself, under the name its figure is printed with.
BENCHMARK(bench::eventPingPong)->Name("eventRoundTrip")->UseRealTime()->MinTime(1.0);

namespace {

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

} // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  double ours = reporter.nanosecondsOf("eventRoundTrip");
  double bare = reporter.nanosecondsOf("conditionVariableRoundTrip");
  if (ours > 0 && bare > 0) {
    std::printf("event round trip %.0f ns, bare condition variable %.0f ns: ratio %.2f (goal at most 1.50)\n", ours,
                bare, ours / bare);
  }
  return 0;
}
