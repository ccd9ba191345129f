// bench_app_batch: how long a whole batch pass of zarnok-mirrors over 1000 mirrors takes, on the
// echo responder with zero delay and loop 3, next to what it is measured against in the same run:
// 3000 bare echo round trips (a ping socket, one echo at a time) plus one fetch of the page. With
// zero delays nearly every result is 0 ms, and a result equal to the largest so far goes ahead of
// it, so nearly every row moves up, most of them to the top: the worst case of the row moves.
// Also the program's peak memory, and its run on an empty page next to starting and ending
// /bin/true. Goals: pass <= 1.5 x (echoes + fetch); empty-page run <= 2 x /bin/true by the same
// runner; peak memory < 30 MB at 1000 mirrors, < 80 MB at 100 000.
//
// Given several counts, it runs each and then prints the cost per row of each next to the first:
// the list's moves and the ranking must not grow with the rows (goal: at most 1.5 x from 1000 to
// 100 000 rows, and the pass at 100 000 at most 2 x its echoes). Beyond 1000 mirrors the rows
// share the first 1000 addresses, so the responder and the bare echoes work the same addresses.
//
//   bench_app_batch [mirrors...]     (runs itself through tools/netns-run when it must)

#include "bench/common/ProgramBench.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tests/support/Program.h"
#include "tools/icmp-responder/ResponderProcess.h"

#include <arpa/inet.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// Empty-page starts measured, each next to /bin/true: a start takes a few milliseconds, and with
// a busy machine one round in several is doubled, so many rounds, for a median that holds from one
// run of the benchmark to the next.
constexpr int START_ROUNDS = 101;

using support::LoopbackServer;

using bench::bareEchoes;
using bench::median;
using bench::secondsSince;

// The middle half of the values: the first and third quartiles.
std::pair<double, double> middleHalf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 4], values[values.size() * 3 / 4]};
}

// The program's own peak resident set over one run, in kilobytes; -1 where it cannot be told.
// The runner's figure (ru_maxrss of the child it forks) is no good here: Linux carries a process's
// high-water mark over exec, so it also holds the pages this benchmark had when it forked (hundreds
// of megabytes after 100 000 bare echoes). GNU time forks the program from a small process of its
// own, so its figure is the program's.
long programPeakKilobytes(const std::string& settings) {
  char path[] = "/tmp/zarnok-bench-peak-XXXXXX";
  int file = mkstemp(path);
  if (file < 0) {
    return -1;
  }
  close(file);
  support::Launch launch;
  launch.arguments = {"--batch"};
  launch.settings = settings;
  launch.wrapper = {"/usr/bin/time", "-f", "%M", "-o", path};
  support::Run run = support::runProgram(launch, 900);
  long peak = -1;
  if (run.exitCode == 0) {
    if (std::FILE* figure = std::fopen(path, "r")) {
      if (std::fscanf(figure, "%ld", &peak) != 1) {
        peak = -1;
      }
      std::fclose(figure);
    }
  }
  unlink(path);
  return peak;
}

double fetchPage(const std::string& address) {
  auto start = std::chrono::steady_clock::now();
  int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(80);
  inet_pton(AF_INET, address.c_str(), &where.sin_addr);
  if (connect(socket, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
    close(socket);
    return -1;
  }
  std::string request = "GET /downloadsite.html HTTP/1.0\r\nHost: " + address + "\r\n\r\n";
  send(socket, request.data(), request.size(), MSG_NOSIGNAL);
  char chunk[65536];
  while (recv(socket, chunk, sizeof chunk, 0) > 0) {
  }
  close(socket);
  return secondsSince(start);
}

// Starting /bin/true and waiting for it to end.
double trueRun() {
  auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  char name[] = "/bin/true";
  char* arguments[] = {name, nullptr};
  char* environment[] = {nullptr};
  if (posix_spawn(&child, name, nullptr, nullptr, arguments, environment) != 0) {
    return -1;
  }
  int status = 0;
  waitpid(child, &status, 0);
  return secondsSince(start);
}

struct Figures {
  int mirrors;
  double pass;     // run minus empty run
  double baseline; // echoes and fetch
};

int measureCount(int mirrors, Figures& figures);

} // namespace

int main(int argc, char** argv) {
  if (int failed = bench::runInOwnNetwork(argc, argv); failed >= 0) {
    return failed;
  }
  std::vector<int> counts;
  for (int index = 1; index < argc; ++index) {
    counts.push_back(std::atoi(argv[index]));
  }
  if (counts.empty()) {
    counts.push_back(1000);
  }
  std::vector<Figures> all;
  for (int mirrors : counts) {
    Figures figures{};
    if (int status = measureCount(mirrors, figures); status != 0) {
      return status;
    }
    all.push_back(figures);
    std::fflush(stdout);
  }
  if (all.size() > 1) {
    std::printf("\n%-10s %12s %12s %10s %14s %10s\n", "rows", "pass ms", "echoes ms", "x echoes", "per row us",
                "x first");
    const double first = all[0].pass / all[0].mirrors;
    for (const Figures& figures : all) {
      const double perRow = figures.pass / figures.mirrors;
      std::printf("%-10d %12.1f %12.1f %10.2f %14.2f %10.2f\n", figures.mirrors, figures.pass * 1000,
                  figures.baseline * 1000, figures.pass / figures.baseline, perRow * 1e6, perRow / first);
    }
  }
  return 0;
}

namespace {

int measureCount(int mirrors, Figures& figures) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, mirrors + 256));
  setrlimit(RLIMIT_NOFILE, &files);
  if (!bench::prepareEchoes()) {
    return 2;
  }

  const bench::ZeroDelayMirrors rows = bench::zeroDelayMirrors(mirrors);
  const std::vector<std::string>& addresses = rows.addresses;
  bench::DrainedResponder responder(rows.responderArguments);
  if (!responder.ready()) {
    std::fprintf(stderr, "%s\n", responder.error().c_str());
    return 2;
  }
  LoopbackServer page("127.0.0.1", 80, LoopbackServer::page(support::mirrorListPage(rows.page)));
  LoopbackServer emptyPage("127.0.0.2", 80, LoopbackServer::page(support::mirrorListPage({})));
  const std::string settings = "page\thttp://127.0.0.1/downloadsite.html\nloop\t3\ntimeout\t1000\n";
  const std::string emptySettings = "page\thttp://127.0.0.2/downloadsite.html\nloop\t3\ntimeout\t1000\n";

  std::vector<double> echoes;
  std::vector<double> fetches;
  std::vector<double> passes;
  std::vector<double> starts;
  std::vector<double> trues;
  std::vector<double> runnerTrues; // /bin/true started the way the program is, by the same runner
  int moved = 0;
  // The start, next to /bin/true by the same runner: short runs that a busy moment of the machine
  // can double, so many of each, in turn, and the medians.
  for (int round = 0; round < START_ROUNDS; ++round) {
    trues.push_back(trueRun());
    support::Launch bare;
    bare.arguments = {"--batch"};
    bare.settings = emptySettings;
    bare.wrapper = {"/bin/true"};
    runnerTrues.push_back(support::runProgram(bare).seconds);
    support::Run empty = support::runProgram({"--batch"}, emptySettings);
    starts.push_back(empty.seconds);
  }
  for (int round = 0; round < 3; ++round) {
    echoes.push_back(bareEchoes(addresses, 3 * mirrors));
    fetches.push_back(fetchPage("127.0.0.1"));
    support::Run run = support::runProgram({"--batch"}, settings, {}, 900);
    if (run.exitCode != 0) {
      std::fprintf(stderr, "the batch run failed (%d): %s\n", run.exitCode, run.err.c_str());
      return 1;
    }
    passes.push_back(run.seconds);
    // A row moves when an earlier-measured row has an equal or larger result.
    std::vector<std::pair<int, std::string>> results; // page index, time text
    for (std::size_t line = run.out.find("\r\n") + 2; line < run.out.size();) {
      std::size_t end = run.out.find("\r\n", line);
      std::string text = run.out.substr(line, end - line);
      std::size_t first = text.find('\t');
      std::size_t second = text.find('\t', first + 1);
      std::size_t third = text.find('\t', second + 1);
      results.emplace_back(std::atoi(text.c_str() + first + 2), text.substr(third + 1));
      line = end + 2;
    }
    std::sort(results.begin(), results.end());
    moved = 0;
    for (std::size_t index = 1; index < results.size(); ++index) {
      // It stays only when it is larger than every result before it.
      moved += results[index].second > results[index - 1].second ? 0 : 1;
      if (results[index].second < results[index - 1].second) {
        results[index].second = results[index - 1].second; // the largest so far
      }
    }
  }
  const long peak = programPeakKilobytes(settings);
  double echo = median(echoes);
  double fetch = median(fetches);
  double pass = median(passes);
  double start = median(starts);
  double bare = median(trues);
  double bareRunner = median(runnerTrues);
  double baseline = echo + fetch;
  std::printf("mirrors                                 %d (loop 3, zero echo delay)\n", mirrors);
  std::printf("baseline: %d bare echo round trips      %8.1f ms\n", 3 * mirrors, echo * 1000);
  std::printf("baseline: one page fetch                %8.1f ms\n", fetch * 1000);
  std::printf("baseline: sum                           %8.1f ms   (goal: pass <= %.1f ms)\n", baseline * 1000,
              1.5 * baseline * 1000);
  const auto [bareLow, bareHigh] = middleHalf(trues);
  const auto [runnerLow, runnerHigh] = middleHalf(runnerTrues);
  const auto [startLow, startHigh] = middleHalf(starts);
  std::printf("baseline: /bin/true started and ended     %8.2f ms   (%.2f-%.2f; posix_spawn and waitpid; medians and "
              "middle halves of %d, in turn)\n",
              bare * 1000, bareLow * 1000, bareHigh * 1000, START_ROUNDS);
  std::printf(
      "baseline: /bin/true by the program runner %7.2f ms   (%.2f-%.2f; working folder, settings file, pipes)\n",
      bareRunner * 1000, runnerLow * 1000, runnerHigh * 1000);
  std::printf("program run with an empty page          %8.2f ms   (%.2f-%.2f) = %.2f x /bin/true, %.2f x by the runner "
              "(goal <= 2 by the runner)\n",
              start * 1000, startLow * 1000, startHigh * 1000, start / bare, start / bareRunner);
  std::printf("program run over all mirrors            %8.1f ms\n", pass * 1000);
  std::printf("batch pass (run minus empty run)        %8.1f ms   = %.2f x baseline\n", (pass - start) * 1000,
              (pass - start) / baseline);
  std::printf("rows moved into place                    %d of %d\n", moved, mirrors);
  if (peak < 0) {
    std::printf("peak resident memory                    unknown (the run through /usr/bin/time failed)\n");
  } else {
    std::printf("peak resident memory                    %8.1f MB   (goal: < 30 MB at 1000, < 80 MB at 100 000; one "
                "more run, through GNU time)\n",
                peak / 1024.0);
  }
  figures = {mirrors, pass - start, baseline};
  return 0;
}

} // namespace
