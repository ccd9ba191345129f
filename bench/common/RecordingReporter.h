#pragma once
// The console reporter of the benchmarks that print their figure next to a baseline measured in
// the same run: it keeps the usual output and remembers each benchmark's real time per iteration.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

class RecordingReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.iterations > 0) {
        m_nanoseconds[run.benchmark_name()] = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Nanoseconds per iteration of the benchmark whose name starts with the given one; 0 when it did
  // not run (filtered out, or no iterations).
  double nanosecondsOf(std::string_view name) const {
    for (const auto& [runName, time] : m_nanoseconds) {
      if (std::string_view(runName).starts_with(name)) {
        return time;
      }
    }
    return 0;
  }

private:
  std::map<std::string, double> m_nanoseconds;
};

} // namespace bench
