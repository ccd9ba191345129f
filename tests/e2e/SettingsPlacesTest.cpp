// Where the program finds its settings file when the command line names none: the working
// directory's qvsetting.txt, else $XDG_CONFIG_HOME/zarnok-mirrors/qvsetting.txt (~/.config when
// that is unset or not absolute), else /etc/zarnok-mirrors/qvsetting.txt; and what a batch run's
// failure message says of the page it tried and of those places.

#include "tests/support/EchoNamespaceTest.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tests/support/Program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

using support::LoopbackServer;
namespace fs = std::filesystem;

class SettingsPlaces : public support::EchoNamespaceTest {
protected:
  void SetUp() override {
    EchoNamespaceTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    char pattern[] = "/tmp/zarnok-settings-places.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_folder = pattern;
  }
  void TearDown() override {
    if (!m_folder.empty()) {
      fs::remove_all(m_folder);
    }
  }

  // A settings file at the path (its folders made) naming the page of one server.
  static void writeSettings(const fs::path& path, const std::string& server) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "page\thttp://" << server << "/downloadsite.html\nloop\t0\n";
  }

  std::string m_folder;
};

// Each place is tried in turn; the mirror printed tells which page, so which file, was read.
TEST_F(SettingsPlaces, TheFirstPlaceThatHasTheFileIsRead) {
  LoopbackServer working("127.0.0.1", 80,
                         LoopbackServer::page(support::mirrorListPage({{"W", "Working", "127.0.0.11"}})));
  LoopbackServer xdg("127.0.0.2", 80, LoopbackServer::page(support::mirrorListPage({{"X", "Xdg", "127.0.0.12"}})));
  LoopbackServer home("127.0.0.3", 80, LoopbackServer::page(support::mirrorListPage({{"H", "Home", "127.0.0.13"}})));
  ASSERT_TRUE(working.listening() && xdg.listening() && home.listening());
  fs::path config = fs::path(m_folder) / "config";
  fs::path homeFolder = fs::path(m_folder) / "home";
  writeSettings(config / "zarnok-mirrors/qvsetting.txt", "127.0.0.2");
  writeSettings(homeFolder / ".config/zarnok-mirrors/qvsetting.txt", "127.0.0.3");
  struct Case {
    const char* what;
    bool inWorkingDirectory;
    std::string xdgConfigHome;
    const char* mirror;
  } cases[] = {
      {"the working directory's file first", true, config.string(), "Working"},
      {"then $XDG_CONFIG_HOME's", false, config.string(), "Xdg"},
      {"then ~/.config's when $XDG_CONFIG_HOME is unset", false, "", "Home"},
      {"or not absolute", false, "config", "Home"},
  };
  for (const Case& c : cases) {
    fs::path directory = fs::path(m_folder) / "work";
    fs::remove_all(directory);
    fs::create_directories(directory);
    if (c.inWorkingDirectory) {
      writeSettings(directory / "qvsetting.txt", "127.0.0.1");
    }
    support::Launch launch;
    launch.arguments = {"--batch"};
    launch.directory = directory.string();
    launch.environment = {{"XDG_CONFIG_HOME", c.xdgConfigHome}, {"HOME", homeFolder.string()}};
    support::Run run = support::runProgram(launch);
    EXPECT_EQ(run.exitCode, 0) << c.what << ": " << run.err;
    EXPECT_NE(run.out.find(std::string("\r\n") + c.mirror + "\t"), std::string::npos) << c.what << ": " << run.out;
  }
}

// The page cannot be had: the batch failure names the page address tried, and the settings file
// read or every place looked in.
TEST_F(SettingsPlaces, TheFailureNamesThePageTriedAndWhereTheSettingsCameFrom) {
  std::string page = "http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/downloadsite.html";
  fs::path config = fs::path(m_folder) / "config";
  support::Run none = support::runProgram({"--batch", "--page", page}, "", {{"XDG_CONFIG_HOME", config.string()}});
  EXPECT_EQ(none.exitCode, 1) << none.err;
  EXPECT_NE(none.err.find("zarnok-mirrors: the page tried was " + page +
                          ", with no settings file (looked for "
                          "qvsetting.txt, " +
                          config.string() +
                          "/zarnok-mirrors/qvsetting.txt, "
                          "/etc/zarnok-mirrors/qvsetting.txt)\n"),
            std::string::npos)
      << none.err;

  fs::path file = config / "zarnok-mirrors/qvsetting.txt";
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "page\t" << page << "\n";
  support::Run read = support::runProgram({"--batch"}, "", {{"XDG_CONFIG_HOME", config.string()}});
  EXPECT_EQ(read.exitCode, 1) << read.err;
  EXPECT_NE(
      read.err.find("zarnok-mirrors: the page tried was " + page + ", with the settings of " + file.string() + "\n"),
      std::string::npos)
      << read.err;
}

} // namespace
