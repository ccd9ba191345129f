#pragma once
// fping as the tests' and benchmarks' reference: its report of `fping -C COUNT -q` ("ADDRESS : T1
// T2 T3" on standard error, "-" for a lost echo), as each host's mean round trip. POSIX; test code only.

#include <string>
#include <vector>

namespace support {

struct FpingMean {
  std::string host;
  double milliseconds;
};

// Runs fping with the options given (e.g. "-6 -C 3 -q -t 3000") on the hosts and gives the mean
// round trip of each host that answered at least once, in the order fping reported them.
std::vector<FpingMean> fpingMeans(const std::string& options, const std::vector<std::string>& hosts);

} // namespace support
