// The desktop programs tests run next to ours leave nothing behind: helpers they start stay in
// their process group and may still write into their home while they shut down.

#include "tests/support/DesktopProgram.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(DesktopProgram, ItsFolderGoesAfterEveryProcessOfItsGroupHasEnded) {
  // A helper that, asked to end, writes its settings first, as xfconfd does; the program itself
  // ends at once.
  const char* script = "sh -c 'trap \"sleep 0.3; mkdir -p \\\"\\$XDG_CONFIG_HOME/late\\\"; exit 0\" TERM;"
                       " echo $$ > \"$HOME/helper\"; while :; do sleep 0.05; done' & wait";
  auto program = std::make_unique<support::DesktopProgram>(":0", std::vector<std::string>{"/bin/sh", "-c", script});
  ASSERT_TRUE(program->started());
  std::filesystem::path home = program->home();
  pid_t helper = 0;
  // The helper writes its process id once it has set up its handler.
  ASSERT_TRUE(support::eventually([&] { return (std::ifstream(home / "helper") >> helper) && helper > 0; }))
      << "the helper did not start";
  program.reset();
  EXPECT_TRUE(support::eventually([&] { return ::kill(helper, 0) != 0 && errno == ESRCH; }))
      << "the helper did not end";
  EXPECT_FALSE(std::filesystem::exists(home)) << home << " was left behind";
}

} // namespace
