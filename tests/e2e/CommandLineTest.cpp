// The program's command line end to end: what --help, --version and a wrong command line print
// and answer without fetching anything, how each setting option overrides the settings file, and
// the progress line a batch run shows on a terminal, output that cannot be written and signals.

#include "tests/support/EchoNamespaceTest.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tests/support/Program.h"
#include "tools/icmp-responder/ResponderProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <regex>
#include <string>
#include <vector>

namespace {

using support::LoopbackServer;

constexpr const char* HINT = "Try 'zarnok-mirrors --help' for more information.\n";

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    text += "[" + word + "] ";
  }
  return text;
}

class CommandLine : public support::EchoNamespaceTest {
protected:
  // A page server on the address the settings file names, which must never be asked.
  static constexpr const char* SETTINGS = "page\thttp://127.0.0.1/downloadsite.html\nloop\t1\ntimeout\t300\n";
};

TEST_F(CommandLine, HelpVersionAndMistakesFetchNothing) {
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(support::mirrorListPage({{"A", "Mirror A", "127.0.0.11"}})));
  ASSERT_TRUE(page.listening());
  // A named pipe without a writer would hold an open, and a read of the device never ends: the
  // named file must be refused at once, as an unreadable one is.
  struct Pipe {
    std::string path = "/tmp/zarnok-settings-pipe-" + std::to_string(getpid());
    Pipe() { mkfifo(path.c_str(), 0644); }
    ~Pipe() { unlink(path.c_str()); }
  } pipe;
  const std::string pipeRefused = "zarnok-mirrors: cannot read settings file '" + pipe.path + "'";
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    const char* out; // a pattern for the whole of standard output
    const char* err; // the first line of standard error, before the hint
  } cases[] = {
      {{"--help"}, 0, "Usage: zarnok-mirrors \\[OPTION\\]\\.\\.\\.\n[^]*--timeout MS[^]*", nullptr},
      {{"-h", "--bogus"}, 0, "Usage: [^]*", nullptr},
      {{"--version"},
       0,
       "zarnok-mirrors [0-9]+\\.[0-9]+\\.[0-9]+\nCopyright \\(C\\) [0-9]+ The zarnok-mirrors authors\nLicense MIT "
       "\\(Expat\\)[^]*",
       nullptr},
      {{"--batch", "-qV"}, 0, "zarnok-mirrors [0-9.]+\n[^]*", nullptr},
      {{"--bogus", "--help"}, 2, "", "zarnok-mirrors: unrecognized option '--bogus'"},
      {{"-x"}, 2, "", "zarnok-mirrors: invalid option -- 'x'"},
      {{"--batch", "stray"}, 2, "", "zarnok-mirrors: extra operand 'stray'"},
      {{"--", "--batch"}, 2, "", "zarnok-mirrors: extra operand '--batch'"},
      {{"--batch", "--page"}, 2, "", "zarnok-mirrors: option '--page' requires an argument"},
      {{"--ftp=yes"}, 2, "", "zarnok-mirrors: option '--ftp' doesn't allow an argument"},
      {{"--page="}, 2, "", "zarnok-mirrors: invalid page address ''"},
      {{"--proxy", "127.0.0.9"},
       2,
       "",
       "zarnok-mirrors: invalid proxy '127.0.0.9': give HOST:PORT, a port from 1 to 65535"},
      {{"--proxy", ":8080"}, 2, "", "zarnok-mirrors: invalid proxy ':8080': give HOST:PORT, a port from 1 to 65535"},
      {{"--proxy=h:0"}, 2, "", "zarnok-mirrors: invalid proxy 'h:0': give HOST:PORT, a port from 1 to 65535"},
      {{"--proxy=h:65536"}, 2, "", "zarnok-mirrors: invalid proxy 'h:65536': give HOST:PORT, a port from 1 to 65535"},
      {{"--loop", "-1"}, 2, "", "zarnok-mirrors: invalid loop count '-1'"},
      {{"--loop", " 2"}, 2, "", "zarnok-mirrors: invalid loop count ' 2'"},
      {{"--timeout", ""}, 2, "", "zarnok-mirrors: invalid time-out ''"},
      {{"--timeout", "1\n\x1b[2J"}, 2, "", "zarnok-mirrors: invalid time-out '1??[2J'"},
      {{"--timeout", "2147483648"}, 2, "", "zarnok-mirrors: invalid time-out '2147483648'"},
      {{"--parallel", "0"}, 2, "", "zarnok-mirrors: invalid parallel count '0': give 1 to 256"},
      {{"--settings", "missing.txt"}, 2, "", "zarnok-mirrors: cannot read settings file 'missing.txt'"},
      {{"--settings", "."}, 2, "", "zarnok-mirrors: cannot read settings file '.'"},
      {{"--settings", pipe.path}, 2, "", pipeRefused.c_str()},
      {{"--settings", "/dev/zero"}, 2, "", "zarnok-mirrors: cannot read settings file '/dev/zero'"},
  };
  for (const Case& c : cases) {
    support::Run run = support::runProgram(c.arguments, SETTINGS);
    ASSERT_TRUE(run.finished) << joined(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << joined(c.arguments);
    EXPECT_TRUE(std::regex_match(run.out, std::regex(c.out))) << joined(c.arguments) << run.out;
    EXPECT_EQ(run.err, c.err == nullptr ? std::string() : std::string(c.err) + "\n" + HINT) << joined(c.arguments);
  }
  EXPECT_TRUE(page.requests().empty()) << page.requests().front();
}

TEST_F(CommandLine, EachSettingOptionOverridesTheFile) {
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(support::mirrorListPage({{"A", "Mirror A", "127.0.0.11"}})));
  LoopbackServer other("127.0.0.7", 80, LoopbackServer::page(support::mirrorListPage({{"O", "Other", "127.0.0.11"}})));
  LoopbackServer proxy("127.0.0.9", 8080,
                       LoopbackServer::page(support::mirrorListPage({{"P", "Proxied", "127.0.0.11"}})));
  // Another settings file, in a folder of this run's own that goes however the test ends.
  char pattern[] = "/tmp/zarnok-option-settings-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  struct Folder {
    std::filesystem::path path;
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } folder{pattern};
  std::filesystem::path elsewhere = folder.path / "other.txt";
  std::ofstream(elsewhere, std::ios::binary) << "page\thttp://127.0.0.7/x.html\nloop\t1\ntimeout\t300\n";
  const std::string file = "page\thttp://127.0.0.1/downloadsite.html\nloop\t2\ntimeout\t1000\n";
  struct Case {
    std::vector<std::string> arguments;
    const char* row; // the abbreviation of the one row: which server gave the page
    std::size_t echoes;
    const char* time; // a fixed result text, or null for a measured time
    const char* heading;
  } cases[] = {
      {{"--batch", "--proxy", "127.0.0.9:8080"}, "P", 2, nullptr, "ping"},
      {{"--batch"}, "A", 2, nullptr, "ping"},
      {{"--batch", "--page", "http://127.0.0.7/x.html"}, "O", 2, nullptr, "ping"},
      {{"--batch", "--page=http://127.0.0.7/x.html", "--"}, "O", 2, nullptr, "ping"},
      {{"--batch", "--loop", "5"}, "A", 5, nullptr, "ping"},
      {{"--batch", "--loop=12"}, "A", 8, nullptr, "ping"},
      {{"--batch", "--loop", "0"}, "A", 0, "timeout", "ping"},
      {{"--batch", "--timeout", "50"}, "A", 2, "timeout", "ping"},
      {{"--batch", "--settings", elsewhere.string()}, "O", 1, nullptr, "ping"},
      {{"--batch", "--ftp"}, "A", 0, "測定できません", "ftp"},
  };
  for (const Case& c : cases) {
    fixture::ResponderProcess echoes({"127.0.0.11=150"});
    ASSERT_TRUE(echoes.ready()) << echoes.error();
    support::Run run = support::runProgram(c.arguments, file);
    ASSERT_EQ(run.exitCode, 0) << joined(c.arguments) << run.err;
    std::string heading = std::string("名前\t略称\tアドレス\t") + c.heading + " 応答時間\r\n";
    ASSERT_EQ(run.out.substr(0, heading.size()), heading) << joined(c.arguments);
    std::string rowStart = std::string(c.row == std::string("A")   ? "Mirror A"
                                       : c.row == std::string("O") ? "Other"
                                                                   : "Proxied") +
                           "\t" + c.row + "\t127.0.0.11\t";
    std::string row = run.out.substr(heading.size());
    ASSERT_EQ(row.substr(0, rowStart.size()), rowStart) << joined(c.arguments) << row;
    std::string time = row.substr(rowStart.size(), row.size() - rowStart.size() - 2);
    if (c.time != nullptr) {
      EXPECT_EQ(time, c.time) << joined(c.arguments);
    } else {
      EXPECT_GE(support::millisecondsOf(time), 148) << joined(c.arguments) << time;
    }
    EXPECT_EQ(echoes.requests(c.echoes + 1, 300).size(), c.echoes) << joined(c.arguments);
  }
  ASSERT_EQ(proxy.requests().size(), 1u);
  EXPECT_EQ(proxy.requests()[0].substr(0, proxy.requests()[0].find("\r\n")),
            "GET http://127.0.0.1/downloadsite.html HTTP/1.0");
}

TEST_F(CommandLine, BatchProgressIsOneLineOnATerminalOnly) {
  // The last mirror never answers, so its one attempt lasts the whole 2-second time-out: long
  // enough for the line to be rewritten with the time running while nothing else changes.
  fixture::ResponderProcess responder({"127.0.0.11=30", "127.0.0.12=60", "127.0.0.13=drop"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(support::mirrorListPage(
                          {{"A", "Mirror A", "127.0.0.11"},
                           {"B", "\x93\x8c\x8b\x9e\x1b[31m", "127.0.0.12"},
                           {"C", "Mirror C with a name far too long for the terminal", "127.0.0.13"}})));
  const std::string settings = "page\thttp://127.0.0.1/downloadsite.html\nloop\t1\ntimeout\t2000\n";
  support::Run piped = support::runProgram({"--batch"}, settings);
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_EQ(piped.err, "") << "no progress when standard error is no terminal";

  support::Run quiet = support::runProgram({"--batch", "--quiet"}, settings, {}, 60, false, 50);
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  // The list is the same with or without the progress line, times aside.
  std::regex time("[0-9]+\\.[0-9]{3}秒");
  EXPECT_EQ(std::regex_replace(quiet.out, time, "T"), std::regex_replace(piped.out, time, "T"));

  // Each update returns to the start of the line, rewrites it and erases what is left of the last
  // one; the end erases the line, so the terminal is left as it was.
  support::Run shown = support::runProgram({"--batch"}, settings, {}, 60, false, 50);
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_EQ(std::regex_replace(shown.out, time, "T"), std::regex_replace(piped.out, time, "T"));
  std::regex update("\r([0-9]+)/3 measured: ([^\r\x1b]*) ([0-9]+):([0-9]{2})\x1b\\[K");
  std::vector<std::string> mirrors(3);
  int last = 0;
  int secondsWhileTheLastWaits = 0;
  std::smatch match;
  std::string rest = shown.err;
  while (std::regex_search(rest, match, update) && match.position(0) == 0) {
    int measured = std::stoi(match[1].str());
    ASSERT_TRUE(measured == last || measured == last + 1) << "counts go up one by one: " << shown.err;
    ASSERT_LT(measured, 3);
    last = measured;
    EXPECT_TRUE(mirrors[measured].empty() || mirrors[measured] == match[2].str()) << shown.err;
    mirrors[measured] = match[2].str();
    if (measured == 2) {
      secondsWhileTheLastWaits =
          std::max(secondsWhileTheLastWaits, std::stoi(match[3].str()) * 60 + std::stoi(match[4].str()));
    }
    // 49 columns at most, counted as the terminal does: a Japanese character takes two.
    std::size_t columns = 0;
    for (unsigned char byte : match[0].str().substr(1, match[0].length() - 4)) {
      columns += (byte & 0xC0) == 0x80 ? 0 : byte >= 0xE3 ? 2 : 1;
    }
    EXPECT_LE(columns, 49u) << match[0].str();
    rest = match.suffix();
  }
  EXPECT_EQ(rest, "\r\x1b[K") << shown.err;
  EXPECT_EQ(last, 2) << shown.err;
  EXPECT_EQ(mirrors[0], "Mirror A (127.0.0.11)");
  EXPECT_EQ(mirrors[1], "東京?[31m (127.0.0.12)") << "a page's control byte never reaches the terminal";
  EXPECT_EQ(mirrors[2], "Mirror C with a name far too l") << "the mirror is cut to fit";
  EXPECT_GE(secondsWhileTheLastWaits, 1) << "the time runs on while one mirror takes long: " << shown.err;
}

// Standard output that cannot be written (a full disk) fails the run with one line and code 1:
// the answers to --help and --version as well as a batch run's list.
TEST_F(CommandLine, OutputThatCannotBeWrittenFailsTheRun) {
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(support::mirrorListPage({{"N", "Nowhere", "nosuch.invalid"}})));
  struct Case {
    std::vector<std::string> arguments;
    const char* reason;
  } cases[] = {
      {{"--help"}, "zarnok-mirrors: standard output cannot be written: the disk is full\n"},
      {{"--version"}, "zarnok-mirrors: standard output cannot be written: the disk is full\n"},
      {{"--batch"}, "zarnok-mirrors: the list could not be written to standard output: the disk is full\n"},
  };
  for (const Case& c : cases) {
    support::Launch launch;
    launch.arguments = c.arguments;
    launch.settings = SETTINGS;
    launch.outputFile = "/dev/full";
    support::Run run = support::runProgram(launch);
    ASSERT_TRUE(run.finished) << joined(c.arguments);
    EXPECT_EQ(run.exitCode, 1) << joined(c.arguments);
    EXPECT_EQ(run.err, c.reason) << joined(c.arguments);
  }
}

// Ctrl+C or SIGTERM while the progress line shows erases it, and the program then ends by that
// signal (a shell reports 130 or 143). The terminal records every byte written to it.
TEST_F(CommandLine, ASignalErasesTheProgressLineAndEndsTheRunByIt) {
  LoopbackServer page("127.0.0.1", 80, LoopbackServer::page(support::mirrorListPage({{"S", "Silent", "127.0.0.11"}})));
  for (int number : {SIGINT, SIGTERM}) {
    fixture::ResponderProcess responder({"127.0.0.11=drop"});
    ASSERT_TRUE(responder.ready()) << responder.error();
    support::Launch launch;
    launch.arguments = {"--batch"};
    launch.settings = "page\thttp://127.0.0.1/downloadsite.html\nloop\t1\ntimeout\t60000\n";
    launch.errorColumns = 50;
    support::Program program(launch);
    // The line is written before the mirror's echo goes out.
    ASSERT_EQ(responder.requests(1, 10000).size(), 1u) << "the probe did not start";
    ASSERT_TRUE(program.signal(number));
    support::Run run = program.wait(30);
    EXPECT_EQ(run.signal, number) << run.err;
    EXPECT_NE(run.err.find("measured: Silent"), std::string::npos) << run.err;
    ASSERT_GE(run.err.size(), 4u);
    EXPECT_EQ(run.err.substr(run.err.size() - 4), "\r\x1b[K") << "the line was left on the terminal: " << run.err;
  }
}

} // namespace
