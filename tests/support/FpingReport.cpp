/*
 * Runs fping through the shell and reduces each host's line of round-trip times to one mean.
 */
#include "tests/support/FpingReport.h"

#include <cstdio>
#include <cstdlib>

namespace support {

// Options and hosts reach the shell unquoted. The result is empty when the pipe cannot be opened.
std::vector<FpingMean> fpingMeans(const std::string& options, const std::vector<std::string>& hosts) {
  std::string command = "fping " + options;
  for (const std::string& host : hosts) {
    command += " " + host;
  }
  std::vector<FpingMean> means;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    return means;
  }
  char line[4096];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text = line;
    std::size_t colon = text.find(" : ");
    if (colon == std::string::npos) {
      continue;
    }
    double sum = 0;
    int answered = 0;
    for (std::size_t at = colon + 3; at < text.size();) {
      std::size_t end = text.find_first_of(" \n", at);
      std::string item = text.substr(at, end - at);
      // A "-" marks a lost reply and is left out: "h : 1.0 - 3.0" gives 4.0 / 2 = 2.0.
      if (!item.empty() && item != "-") {
        sum += std::atof(item.c_str());
        ++answered;
      }
      if (end == std::string::npos) {
        break;
      }
      at = end + 1;
    }
    // Hosts without a reply get no entry, which also avoids dividing by zero.
    if (answered > 0) {
      means.push_back({text.substr(0, text.find(' ')), sum / answered});
    }
  }
  pclose(pipe);
  return means;
}

} // namespace support
