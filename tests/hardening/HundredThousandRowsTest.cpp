// A mirror-list page of 100 000 rows through the whole pass, in batch mode in a network namespace
// of its own: every row is probed and ranked, and the ranked list comes out whole. Prints the
// program's running time and peak memory. Every probe fails at once (nothing listens on port 21),
// so all results are equal and every measured row moves to the top of the list: the most moves a
// pass can make.

#include "tests/hardening/WorkingDirectory.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tests/support/Program.h"
#include "tools/icmp-responder/ResponderProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using support::LoopbackServer;

constexpr int MIRRORS = 100000;

TEST(HundredThousandRows, TheWholePassRanksEveryRow) {
  if (std::getenv("ZARNOK_NO_NETNS") != nullptr || !fixture::inPrivateNetworkNamespace()) {
    GTEST_SKIP() << "needs a private network namespace";
  }
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "runs in the build without sanitizers only: several minutes under a sanitizer, for no "
                  "code path the other tests do not already take there";
#endif
  hardening::WorkingDirectory directory;
  std::vector<support::Mirror> mirrors;
  for (int index = 0; index < MIRRORS; ++index) {
    mirrors.push_back({"M" + std::to_string(index), "Mirror " + std::to_string(index), "127.0.0.2"});
  }
  // Served from the file in pieces, so that the program starts small (its peak memory counts
  // from the test process it is forked from).
  std::ofstream(directory.file("page.html"), std::ios::binary) << support::mirrorListPage(mirrors);
  mirrors.clear();
  mirrors.shrink_to_fit();
  LoopbackServer server("127.0.0.1", 80, LoopbackServer::file(directory.file("page.html")));
  ASSERT_TRUE(server.listening());
  std::ofstream(directory.file("qvsetting.txt"), std::ios::binary)
      << "page\thttp://127.0.0.1/downloadsite.html\nmode\tftp\nloop\t1\n";

  support::Launch launch;
  launch.arguments = {"--batch"};
  launch.directory = directory.path();
  support::Run run = support::runProgram(launch, 850);
  ASSERT_TRUE(run.finished) << "signal " << run.signal << " after " << run.seconds << " s";
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::printf("100 000 rows: the pass took %.1f s; peak resident memory %ld KiB; %zu bytes of output\n", run.seconds,
              run.peakKilobytes, run.out.size());

  // Equal results: the row measured last comes first, so the list is the page reversed.
  std::size_t from = run.out.find("\r\n");
  ASSERT_NE(from, std::string::npos);
  from += 2;
  for (int index = MIRRORS - 1; index >= 0; --index) {
    std::string expected =
        "Mirror " + std::to_string(index) + "\tM" + std::to_string(index) + "\t127.0.0.2\t測定できません\r\n";
    ASSERT_EQ(run.out.compare(from, expected.size(), expected), 0)
        << "mirror " << index << ": " << run.out.substr(from, expected.size());
    from += expected.size();
  }
  EXPECT_EQ(from, run.out.size());
  // Four short texts per row in the list, the rows' results, the export text: well under 1 KiB a row.
  EXPECT_LT(run.peakKilobytes, MIRRORS + 32 * 1024);
}

} // namespace
