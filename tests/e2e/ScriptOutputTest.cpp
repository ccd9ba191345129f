// The list a batch run writes, end to end: in the locale's character set on a terminal (read back
// with iconv) and as the bytes of the copy command's text otherwise, in the set --encoding
// chooses; and --format=tsv|json for scripts, parsed by python3 and jq, its times beside fping's
// for the same mirrors, with --best and the exit codes that say whether any mirror answered.

#include "tests/support/EchoNamespaceTest.h"
#include "tests/support/FpingReport.h"
#include "tests/support/LocaleFolder.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tests/support/Program.h"
#include "tools/icmp-responder/ResponderProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using support::LoopbackServer;

// Runs a shell command with input on its standard input; its standard output, or "" and
// ok false when it fails.
std::string filtered(const std::string& command, const std::string& input, bool& ok) {
  // The input goes through a file because popen gives a pipe in one direction only: the command
  // reads the file by shell redirection, and its output comes back through the pipe.
  char pattern[] = "/tmp/zarnok-filter-XXXXXX";
  int descriptor = mkstemp(pattern);
  if (descriptor < 0) {
    ok = false;
    return "";
  }
  // Only the unique name is needed from here on. The stream on the next line is a temporary that
  // is flushed and closed at the end of its statement, so the file is complete before the shell
  // opens it.
  close(descriptor);
  std::ofstream(pattern, std::ios::binary) << input;
  FILE* pipe = popen((command + " < " + pattern).c_str(), "r");
  std::string output;
  char chunk[4096];
  // A null pipe skips the loop altogether; otherwise it reads until fread returns 0, at end of
  // output or on an error. Appending by count keeps zero bytes and multibyte characters that
  // straddle two chunks.
  while (pipe != nullptr) {
    std::size_t count = std::fread(chunk, 1, sizeof chunk, pipe);
    if (count == 0) {
      break;
    }
    output.append(chunk, count);
  }
  // pclose waits for the command and returns its status, so the file may be removed only
  // afterwards. Output read before a failure is still returned; ok is what tells the caller to
  // distrust it.
  ok = pipe != nullptr && pclose(pipe) == 0;
  std::remove(pattern);
  return output;
}

// Replaces each measured time, which differs from run to run, so that two lists can be compared:
// "20.123秒" becomes "T". The pattern holds the UTF-8 bytes of 秒, so text in another character set
// has to be converted to UTF-8 first.
std::string withoutTimes(const std::string& list) {
  return std::regex_replace(list, std::regex("[0-9]+\\.[0-9]{3}秒"), "T");
}

class ScriptOutput : public support::EchoNamespaceTest {
protected:
  // The loop of 3 is what the JSON test relies on for its "3|3" columns, and it matches the count
  // of 3 handed to fping there.
  static constexpr const char* SETTINGS = "page\thttp://127.0.0.1/downloadsite.html\nloop\t3\ntimeout\t500\n";

  // Four mirrors: two that answer, one silent, one whose name does not resolve.
  static std::string page() {
    // The slow mirror stands before the fast one on the page, while the tests expect the fast one
    // first, so output left in page order would fail them.
    return support::inCharset(support::mirrorListPage({{"S", "遅いミラー", "127.0.0.12"},
                                                       {"Q", "速いミラー", "127.0.0.11"},
                                                       {"X", "沈黙", "127.0.0.13"},
                                                       {"N", "名無し", "nosuch.invalid"}}),
                              "CP932");
  }
};

TEST_F(ScriptOutput, TheListInTheCharacterSetOfTheLocaleOnATerminalAndAsChosen) {
  support::LocaleFolder locales;
  ASSERT_TRUE(locales.make("ja_JP.eucJP", "ja_JP", "EUC-JP")) << locales.error();
  ASSERT_TRUE(locales.make("en_US.ISO-8859-1", "en_US", "ISO-8859-1")) << locales.error();
  fixture::ResponderProcess responder({"127.0.0.11=20", "127.0.0.12=40", "127.0.0.13=drop"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  LoopbackServer server("127.0.0.1", 80, LoopbackServer::page(page()));
  const std::string settings = "page\thttp://127.0.0.1/downloadsite.html\nloop\t1\ntimeout\t300\n";
  support::Run piped = support::runProgram({"--batch"}, settings, locales.environment("ja_JP.eucJP"));
  // This piped UTF-8 run is the reference for every case below. Its times are blanked, and its
  // lines end in CR LF, so the text before the first '\r' is the header.
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  const std::string list = withoutTimes(piped.out);
  ASSERT_EQ(list.substr(0, list.find('\r')), "名前\t略称\tアドレス\tping 応答時間") << "a pipe gets UTF-8 as before";

  struct Case {
    const char* what;
    const char* locale;
    std::vector<std::string> options;
    bool terminal;
    const char* readWith; // the iconv source set that reads the bytes back as the list
  } cases[] = {
      {"an EUC-JP terminal", "ja_JP.eucJP", {}, true, "EUC-JP"},
      {"utf-8 chosen on the EUC-JP terminal", "ja_JP.eucJP", {"--encoding=utf-8"}, true, "UTF-8"},
      {"the locale chosen for a pipe", "ja_JP.eucJP", {"--encoding", "locale"}, false, "EUC-JP"},
      {"cp932 chosen for a pipe", "ja_JP.eucJP", {"--encoding=CP932"}, false, "CP932"},
  };
  for (const Case& c : cases) {
    support::Launch launch;
    launch.arguments = {"--batch"};
    launch.arguments.insert(launch.arguments.end(), c.options.begin(), c.options.end());
    launch.settings = settings;
    launch.environment = locales.environment(c.locale);
    launch.outputTerminal = c.terminal;
    support::Run run = support::runProgram(launch);
    ASSERT_EQ(run.exitCode, 0) << c.what << run.err;
    // The raw bytes may equal the UTF-8 reference only where the case is to be read as UTF-8. In
    // the other cases equality would mean that no conversion took place.
    EXPECT_EQ(withoutTimes(run.out) == list, std::string(c.readWith) == "UTF-8") << c.what;
    bool read = false;
    std::string back = filtered(std::string("iconv -f ") + c.readWith + " -t UTF-8", run.out, read);
    EXPECT_TRUE(read) << c.what;
    // Times are blanked after iconv, not before, since only then does the text hold 秒 in UTF-8.
    // Equality with the reference shows that no character was lost or replaced on the way out.
    EXPECT_EQ(withoutTimes(back), list) << c.what;
  }

  // A set without Japanese: every character it lacks is one '?'.
  support::Run latin =
      support::runProgram({"--batch", "--encoding=locale"}, settings, locales.environment("en_US.ISO-8859-1"));
  ASSERT_EQ(latin.exitCode, 0) << latin.err;
  // One mark per character, not per byte: 名前 and 略称 give two each, アドレス four, and 応答時間 four after
  // the plain "ping ". In the next check 速いミラー gives five, and its row comes straight after the
  // header.
  EXPECT_EQ(latin.out.substr(0, latin.out.find('\r')), "??\t??\t????\tping ????");
  EXPECT_NE(latin.out.find("\r\n?????\tQ\t127.0.0.11\t"), std::string::npos) << latin.out;
}

// fping's mean round trip of each host that answered.
std::map<std::string, double> fpingMeans(const std::vector<std::string>& addresses, int count) {
  // Keyed by address, so the caller can look hosts up whatever order fping reports them in. A host
  // without a mean has no entry, which is why the caller checks the size first.
  std::map<std::string, double> means;
  for (const support::FpingMean& mean : support::fpingMeans("-C " + std::to_string(count) + " -q -t 500", addresses)) {
    means[mean.host] = mean.milliseconds;
  }
  return means;
}

TEST_F(ScriptOutput, JsonThatPythonAndJqReadWithFpingsTimes) {
  if (std::system("command -v jq >/dev/null && command -v fping >/dev/null && command -v python3 >/dev/null") != 0) {
    GTEST_SKIP() << "needs jq, fping and python3 (scripts/setup installs them)";
  }
  fixture::ResponderProcess responder({"127.0.0.11=20", "127.0.0.12=45", "127.0.0.13=drop"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  LoopbackServer server("127.0.0.1", 80, LoopbackServer::page(page()));
  for (const char* parallel : {"1", "4"}) {
    support::Run run = support::runProgram({"--batch", "--format=json", "--parallel", parallel}, SETTINGS);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    bool parsed = false;
    // Only the exit status counts here: python3 acts as a strict JSON parser and its output is
    // dropped.
    filtered("python3 -m json.tool", run.out, parsed);
    EXPECT_TRUE(parsed) << run.out;
    std::string rows = filtered("jq -r '.[] | [.name, .abbreviation, .page_address, (.address // \"-\"), .result, "
                                ".answered, .sent] | map(tostring) | join(\"|\")'",
                                run.out, parsed);
    ASSERT_TRUE(parsed) << run.out;
    std::smatch match;
    // The whole text must match, which fixes the order of rows as well: answered mirrors by time,
    // then the silent one, then the unresolved one with nothing sent. Groups 1 and 2 keep the fast
    // and the slow time for the comparison below. They point into rows, so they hold only until
    // rows is assigned again.
    ASSERT_TRUE(
        std::regex_match(rows, match,
                         std::regex("速いミラー\\|Q\\|127\\.0\\.0\\.11\\|127\\.0\\.0\\.11\\|([0-9]+\\.[0-9]+)\\|3\\|3\n"
                                    "遅いミラー\\|S\\|127\\.0\\.0\\.12\\|127\\.0\\.0\\.12\\|([0-9]+\\.[0-9]+)\\|3\\|3\n"
                                    "沈黙\\|X\\|127\\.0\\.0\\.13\\|127\\.0\\.0\\.13\\|timeout\\|0\\|3\n"
                                    "名無し\\|N\\|nosuch\\.invalid\\|-\\|not-found\\|0\\|0\n")))
        << rows;
    // Three decimals, as the kernel's time stamps give them.
    EXPECT_TRUE(std::regex_search(run.out, std::regex("\"result\": [0-9]+\\.[0-9]{3},"))) << run.out;
    // fping right after, on the same responder. The responder's delays wander by a millisecond or
    // so when the machine is busy, so a round that strays is measured again (at most eight rounds).
    std::string rounds;
    bool near = false;
    for (int round = 0; round < 8 && !near; ++round) {
      // Round 0 compares the run already checked above; later rounds measure anew with both
      // programs.
      if (round > 0) {
        run = support::runProgram({"--batch", "--format=json", "--parallel", parallel}, SETTINGS);
        // Only the two mirrors that answered remain, one time per line with the fast one first.
        // Assigning rows invalidates the old match, so the search below must fill it again before
        // it is used.
        rows = filtered("jq -r '.[] | select(.answered > 0) | .result' ", run.out, parsed);
        // If either mirror went unanswered there are not two times to compare, and the round is
        // spent without a verdict.
        if (!std::regex_search(rows, match, std::regex("([0-9.]+)\n([0-9.]+)\n"))) {
          continue;
        }
      }
      std::map<std::string, double> fping = fpingMeans({"127.0.0.11", "127.0.0.12"}, 3);
      // Both addresses must be present, because the lookups with [] below would otherwise insert a
      // mean of 0.
      ASSERT_EQ(fping.size(), 2u) << "fping measured both";
      double fast = std::stod(match[1].str());
      double slow = std::stod(match[2].str());
      rounds += " ours " + match[1].str() + " and " + match[2].str() + ", fping's " +
                std::to_string(fping["127.0.0.11"]) + " and " + std::to_string(fping["127.0.0.12"]) + ";";
      // Both mirrors must be within 1 ms in the same round: 20.4 against 21.1 passes, while 45.2
      // against 46.5 calls for another round.
      near = std::abs(fast - fping["127.0.0.11"]) <= 1.0 && std::abs(slow - fping["127.0.0.12"]) <= 1.0;
    }
    EXPECT_TRUE(near) << "parallel " << parallel << ":" << rounds;
  }
}

TEST_F(ScriptOutput, TsvBestAndTheExitCodes) {
  fixture::ResponderProcess responder({"127.0.0.11=20", "127.0.0.12=45", "127.0.0.13=drop"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  LoopbackServer server("127.0.0.1", 80, LoopbackServer::page(page()));
  // The three page servers share port 80 on different loopback addresses, so a case chooses its
  // mirror list just by the address in its settings.
  LoopbackServer silent(
      "127.0.0.2", 80,
      LoopbackServer::page(support::inCharset(
          support::mirrorListPage({{"X", "沈黙", "127.0.0.13"}, {"N", "名無し", "nosuch.invalid"}}), "CP932")));
  LoopbackServer empty("127.0.0.3", 80, LoopbackServer::page(support::mirrorListPage({})));
  const std::string settings = "page\thttp://127.0.0.1/downloadsite.html\nloop\t1\ntimeout\t300\n";
  // The upper-case name, given as a separate argument, is to work like the "--format=tsv" used in
  // the cases below.
  support::Run tsv = support::runProgram({"--batch", "--format", "TSV"}, settings);
  ASSERT_EQ(tsv.exitCode, 0) << tsv.err;
  // TSV has no header and ends lines in LF alone. The unresolved mirror keeps its address column,
  // left empty, so every row has seven fields.
  EXPECT_TRUE(std::regex_match(tsv.out,
                               std::regex("速いミラー\tQ\t127\\.0\\.0\\.11\t127\\.0\\.0\\.11\t[0-9]+\\.[0-9]{3}\t1\t1\n"
                                          "遅いミラー\tS\t127\\.0\\.0\\.12\t127\\.0\\.0\\.12\t[0-9]+\\.[0-9]{3}\t1\t1\n"
                                          "沈黙\tX\t127\\.0\\.0\\.13\t127\\.0\\.0\\.13\ttimeout\t0\t1\n"
                                          "名無し\tN\tnosuch\\.invalid\t\tnot-found\t0\t0\n")))
      << tsv.out;

  // The expected line counts follow the format: TSV has one line per mirror, JSON adds two for its
  // brackets, and the export text adds one for its header. Two silent mirrors thus give 2, 4 and
  // 3. Exit codes 3 (none answered) and 4 (no mirrors) are expected only with --format; the export
  // text ends with 0 in both situations.
  struct Case {
    const char* what;
    const char* page;
    std::vector<std::string> options;
    int exitCode;
    std::size_t lines;
  } cases[] = {
      {"tsv, the best one", "127.0.0.1", {"--format=tsv", "--best", "1"}, 0, 1},
      {"json, the best two", "127.0.0.1", {"--format=json", "--best=2"}, 0, 4},
      {"the export text, the best one", "127.0.0.1", {"--best", "1"}, 0, 2},
      {"tsv, none answered", "127.0.0.2", {"--format=tsv"}, 3, 2},
      {"json, none answered", "127.0.0.2", {"--format=json"}, 3, 4},
      {"the export text, none answered", "127.0.0.2", {}, 0, 3},
      {"tsv, no mirrors", "127.0.0.3", {"--format=tsv"}, 4, 0},
      {"json, no mirrors", "127.0.0.3", {"--format=json"}, 4, 2},
      {"the export text, no mirrors", "127.0.0.3", {}, 0, 1},
      {"tsv, loop 0 measures nothing", "127.0.0.1", {"--format=tsv", "--loop", "0"}, 3, 4},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--batch"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    // The settings always say loop 1, so the case with "--loop 0" also relies on the command line
    // winning over them.
    support::Run run = support::runProgram(arguments, std::string("page\thttp://") + c.page +
                                                          "/downloadsite.html\nloop\t1\ntimeout\t300\n");
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << run.err;
    std::size_t lines = 0;
    // Counting '\n' bytes gives one per line for LF and CR LF alike.
    for (char byte : run.out) {
      lines += byte == '\n' ? 1 : 0;
    }
    EXPECT_EQ(lines, c.lines) << c.what << ": " << run.out;
    // A run is taken as script output when its first option starts with "--format", so a new case
    // has to list that option first. The empty check guards the access to options[0].
    EXPECT_EQ(run.out.find('\r') == std::string::npos, !c.options.empty() && c.options[0].find("--format") == 0)
        << c.what << ": LF alone for scripts, CR LF in the export text";
  }
  // The page address uses port 81, where this test starts no server. Exit code 1 keeps a failed
  // page apart from 3 and 4, which mean that a list was read.
  support::Run failed =
      support::runProgram({"--batch", "--format=json"}, "page\thttp://127.0.0.1:81/downloadsite.html\nloop\t1\n");
  EXPECT_EQ(failed.exitCode, 1) << "a page that cannot be had stays a failure";
}

} // namespace
