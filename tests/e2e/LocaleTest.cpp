// The program in the user's language and character set, end to end: messages through the catalog
// under a Japanese locale (made by the test with localedef) and English under C, and a terminal
// that takes no escape sequences.

#include "tests/support/EchoNamespaceTest.h"
#include "tests/support/LocaleFolder.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tests/support/Program.h"
#include "tools/icmp-responder/ResponderProcess.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using support::LoopbackServer;

// Both batch runs below, under Japanese and under C, expect this same text as the first line on
// standard error. Only the lines after it change with the locale.
constexpr const char* FAILURE_TEXT = "計測できませんでした。Webが見ることができるかどうか確認してください。";

// googletest builds a fresh fixture for each test, so each one compiles its own Japanese locale in
// SetUp and hands it to the program through the environment that japanese() returns.
class Locale : public support::EchoNamespaceTest {
protected:
  void SetUp() override {
    support::EchoNamespaceTest::SetUp();
    // GTEST_SKIP in the base SetUp returns only from that function. Without this check, a skipped
    // test would still go on to build the locale.
    if (IsSkipped()) {
      return;
    }
    // A fatal failure in SetUp keeps the test body from running, so no test compares Japanese text
    // without the locale.
    ASSERT_TRUE(m_locales.make("ja_JP.UTF-8", "ja_JP", "UTF-8")) << m_locales.error();
  }

  std::map<std::string, std::string> japanese() const { return m_locales.environment("ja_JP.UTF-8"); }

  support::LocaleFolder m_locales;
};

TEST_F(Locale, HelpAndAWrongOptionInTheLocalesLanguage) {
  const std::map<std::string, std::string> english = {{"LANG", "C"}};
  struct Case {
    const char* what;
    bool japanese;
    std::vector<std::string> arguments;
    int exitCode;
    const char* outStart;
    const char* err;
  } cases[] = {
      {"help, Japanese", true, {"--help"}, 0, "使い方: zarnok-mirrors [オプション]...\n", ""},
      {"help, English", false, {"--help"}, 0, "Usage: zarnok-mirrors [OPTION]...\n", ""},
      {"wrong option, Japanese",
       true,
       {"--bogus"},
       2,
       "",
       "zarnok-mirrors: 認識できないオプション '--bogus'\n詳しくは 'zarnok-mirrors --help' を実行してください。\n"},
      {"wrong option, English",
       false,
       {"--bogus"},
       2,
       "",
       "zarnok-mirrors: unrecognized option '--bogus'\nTry 'zarnok-mirrors --help' for more information.\n"},
      {"wrong value, Japanese",
       true,
       {"--loop", "x"},
       2,
       "",
       "zarnok-mirrors: 試行回数 'x' が正しくありません\n詳しくは 'zarnok-mirrors --help' を実行してください。\n"},
  };
  for (const Case& c : cases) {
    support::Run run = support::runProgram(c.arguments, "", c.japanese ? japanese() : english);
    ASSERT_TRUE(run.finished) << c.what;
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what;
    // Only the start of the output is compared, as the rest of the help is long. Where outStart is
    // empty, the comparison holds for any output.
    EXPECT_EQ(run.out.substr(0, std::string(c.outStart).size()), c.outStart) << c.what << ": " << run.out;
    EXPECT_EQ(run.err, c.err) << c.what;
  }
  // Every option of the English help is in the Japanese one too.
  support::Run ja = support::runProgram({"--help"}, "", japanese());
  support::Run en = support::runProgram({"--help"}, "", english);
  // The search resumes two characters on, past the dashes just found, so the loop moves forward
  // and ends at the last option.
  for (std::size_t at = en.out.find("--"); at != std::string::npos; at = en.out.find("--", at + 2)) {
    // The name stops at the first space, line end, equals sign or comma, so "--loop=N" would give
    // "--loop". If none follows, substr takes the rest of the text.
    std::size_t end = en.out.find_first_of(" \n=,", at);
    std::string option = en.out.substr(at, end - at);
    EXPECT_NE(ja.out.find(option), std::string::npos) << option;
  }
}

TEST_F(Locale, TheBatchFailureReasonInTheLocalesLanguageAndTheBoxsTextAsItIs) {
  // Nothing in this test listens on port 81, so the fetch is refused and both runs end with the
  // same failure.
  const std::string settings = "page\thttp://127.0.0.1:81/downloadsite.html\nmode\tftp\nloop\t1\n";
  support::Run ja = support::runProgram({"--batch"}, settings, japanese());
  EXPECT_EQ(ja.exitCode, 1);
  // The whole of standard error is compared, so an extra line would fail the test as surely as a
  // wrong translation.
  EXPECT_EQ(
      ja.err,
      std::string(FAILURE_TEXT) +
          "\nzarnok-mirrors: ページを取得できませんでした: 接続を拒否されました\n"
          "zarnok-mirrors: 試したページは http://127.0.0.1:81/downloadsite.html、設定は qvsetting.txt のものです\n");
  support::Run en = support::runProgram({"--batch"}, settings, {{"LANG", "C"}});
  EXPECT_EQ(en.exitCode, 1);
  EXPECT_EQ(en.err,
            std::string(FAILURE_TEXT) +
                "\nzarnok-mirrors: the page could not be fetched: the connection was refused\n"
                "zarnok-mirrors: the page tried was http://127.0.0.1:81/downloadsite.html, with the settings of "
                "qvsetting.txt\n");
}

TEST_F(Locale, TheProgressLineInTheLocalesLanguageWithoutEscapesOnADumbTerminal) {
  fixture::ResponderProcess responder({"127.0.0.11=30", "127.0.0.12=30"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(
                          support::mirrorListPage({{"A", "Mirror A", "127.0.0.11"}, {"B", "Mirror B", "127.0.0.12"}})));
  const std::string settings = "page\thttp://127.0.0.1/downloadsite.html\nloop\t1\ntimeout\t2000\n";
  struct Case {
    const char* what;
    const char* term; // empty: unset
    bool escapes;
  } cases[] = {{"xterm", "xterm", true}, {"dumb", "dumb", false}, {"TERM unset", "", false}};
  for (const Case& c : cases) {
    std::map<std::string, std::string> environment = japanese();
    environment["TERM"] = c.term;
    support::Run run = support::runProgram({"--batch"}, settings, environment, 60, false, 50);
    ASSERT_EQ(run.exitCode, 0) << c.what << run.err;
    EXPECT_NE(run.err.find("\r0/2 計測済み: Mirror A (127.0.0.11) 0:00"), std::string::npos) << c.what << run.err;
    // One escape byte anywhere in the output counts, so the two cases without escapes must have
    // none at all, not just a clean last line.
    EXPECT_EQ(run.err.find('\x1b') != std::string::npos, c.escapes) << c.what << run.err;
    // The end leaves the terminal's line blank, with the cursor at its start.
    if (c.escapes) {
      // These are four bytes: carriage return, ESC, "[" and "K", the sequence that erases from the
      // cursor to the end of the line.
      EXPECT_EQ(run.err.substr(run.err.size() - 4), "\r\x1b[K") << c.what;
    } else {
      ASSERT_EQ(run.err.back(), '\r') << c.what;
      // The search starts one before the final carriage return, so it finds the one that opened
      // the last stretch of text.
      std::size_t lastLine = run.err.rfind('\r', run.err.size() - 2);
      // The text between the two carriage returns must be only spaces, which overwrite the old
      // line. With five spaces, lastLine is size - 7 and the length is 7 - 2 = 5.
      EXPECT_EQ(run.err.substr(lastLine + 1, run.err.size() - lastLine - 2).find_first_not_of(' '), std::string::npos)
          << c.what << run.err;
    }
  }
}

} // namespace
