// The real program against a page server that accepts and never answers: the fetch gives up after
// its bound of half a minute. Of a binary of its own so that it waits beside other tests, not
// alone like the timing tests of the faults.

#include "tests/support/EchoNamespaceTest.h"
#include "tests/support/Program.h"
#include "tools/http-server/FixtureProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

class SilentServer : public support::EchoNamespaceTest {};

TEST_F(SilentServer, AServerThatAcceptsAndNeverAnswersIsGivenUpOn) {
  fixture::FixtureProcess server("http-server", {"--mode", "silent", "127.0.0.1:80"});
  ASSERT_TRUE(server.ready()) << server.error();
  support::Launch launch;
  launch.arguments = {"--batch"};
  launch.settings = "page\thttp://127.0.0.1/downloadsite.html\nmode\tftp\n";
  support::Run run = support::runProgram(launch, 120);
  ASSERT_TRUE(run.finished) << "still waiting after " << run.seconds << " s";
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("計測できませんでした。Webが見ることができるかどうか確認してください。"), std::string::npos)
      << run.err;
  // The list as it was left: its headings and no row.
  EXPECT_EQ(run.out, "名前\t略称\tアドレス\tftp 応答時間\r\n");
  // The page's socket gives up after its 30-second receive bound.
  EXPECT_GE(run.seconds, 29.0);
  EXPECT_LT(run.seconds, 45.0);
  std::printf("silent server: failure after %.1f s\n", run.seconds);
}

} // namespace
