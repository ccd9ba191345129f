/*
 * Checks how command-line words turn into an action and settings, and how the batch progress line
 * is cut and cleaned for a terminal. The command-line tests build their object through parse, then
 * either compare its action or apply it to a Settings filled beforehand in place of a settings
 * file. The progress tests compare whole lines, so the count, the name, the time and the width are
 * checked together.
 */
#include "app/CommandLine.h"

#include "app/BatchProgress.h"
#include "platform/kernel/CodePage.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Puts a program name in front, as argv has one, so the tests list only the words that follow it.
// The vector is gone once this returns, while the words themselves are string literals and stay.
zarnok::CommandLine parse(std::vector<const char*> words) {
  words.insert(words.begin(), "zarnok-mirrors");
  return zarnok::CommandLine(static_cast<int>(words.size()), words.data());
}

std::string text(const tamsa::String& string) { return std::string(string.getBytes(), string.length()); }

TEST(CommandLine, OptionsLandOnTheSettingsAfterTheFile) {
  zarnok::CommandLine none = parse({});
  EXPECT_EQ(none.getAction(), zarnok::CommandLine::Action::RUN);
  EXPECT_EQ(none.getSettingsFile(), "qvsetting.txt");
  EXPECT_FALSE(none.isSettingsFileNamed());
  EXPECT_FALSE(none.isBatch());
  EXPECT_FALSE(none.isQuiet());

  // Mixes the ways to give a value, after "=" and as the next word. The closing "--" has nothing
  // after it and must be accepted.
  zarnok::CommandLine all = parse({"--batch", "-q", "--page=http://a/b.html", "--proxy", "p.example:3128", "--ftp",
                                   "--loop", "12", "--timeout=250", "--parallel", "32", "--settings", "--page", "--"});
  ASSERT_EQ(all.getAction(), zarnok::CommandLine::Action::RUN) << all.getError();
  EXPECT_TRUE(all.isBatch());
  EXPECT_TRUE(all.isQuiet());
  EXPECT_EQ(all.getSettingsFile(), "--page") << "a value is the next word, whatever it looks like";
  EXPECT_TRUE(all.isSettingsFileNamed());
  zarnok::Settings settings;
  // Stands for what the file said. Both values must give way to the options: the proxy becomes
  // p.example, and the loop of 2 becomes 12, then 8 by the clamp.
  settings.set(zarnok::Settings::Key::PROXY, "file.example", 12);
  settings.set(zarnok::Settings::Key::LOOP, "2", 1);
  all.applyTo(settings);
  EXPECT_EQ(text(settings.getPageAddress()), "http://a/b.html");
  EXPECT_TRUE(settings.isFtpMode());
  EXPECT_EQ(settings.getLoop(), 8) << "clamped as the file's loop is";
  EXPECT_EQ(settings.getTimeout(), 250);
  EXPECT_EQ(settings.getParallel(), 32);
  // The proxy is checked on a client made from the settings; the test owns that client and frees
  // it.
  std::unique_ptr<tamsa::HttpClient> client(settings.createHttpClient());
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(text(*client->getProxyHost()), "p.example");
  EXPECT_EQ(client->getProxyPort(), 3128);

  // The last colon ends the host; the settings the options leave alone keep the file's values.
  zarnok::CommandLine proxy = parse({"--proxy=a:b:1"});
  zarnok::Settings kept;
  kept.set(zarnok::Settings::Key::TIMEOUT, "77", 2);
  proxy.applyTo(kept);
  std::unique_ptr<tamsa::HttpClient> colons(kept.createHttpClient());
  ASSERT_NE(colons, nullptr);
  EXPECT_EQ(text(*colons->getProxyHost()), "a:b");
  EXPECT_EQ(kept.getTimeout(), 77);
  EXPECT_EQ(kept.getLoop(), zarnok::Settings::DEFAULT_LOOP);
}

// Words count from left to right. In "--help --loop" the missing value is never reached, whereas
// in "--loop --help" the second word is taken as the loop's value and is no number. Numbers are
// judged by value, not by length: twelve digits making 2 pass, 2147483648 is one too many for an
// int, and port 0065536 is one past the last.
TEST(CommandLine, TheFirstHelpVersionOrMistakeDecides) {
  using Action = zarnok::CommandLine::Action;
  struct Case {
    std::vector<const char*> words;
    Action action;
  } cases[] = {
      {{"-h"}, Action::HELP},
      {{"-qh"}, Action::HELP},
      {{"-Vh"}, Action::VERSION},
      {{"--version", "--help"}, Action::VERSION},
      {{"--help", "--loop"}, Action::HELP},
      {{"--loop", "--help"}, Action::ERROR},
      {{"--", "--help"}, Action::ERROR},
      {{"-"}, Action::ERROR},
      {{"-qx", "-h"}, Action::ERROR},
      {{"--hel"}, Action::ERROR},
      {{"--help=1"}, Action::ERROR},
      {{"--loop=000000000002"}, Action::RUN},
      {{"--loop=2147483648"}, Action::ERROR},
      {{"--timeout", "2147483647"}, Action::RUN},
      {{"--proxy", "h:0065536"}, Action::ERROR},
      {{"--parallel", "1"}, Action::RUN},
      {{"--parallel=256"}, Action::RUN},
      {{"--parallel", "257"}, Action::ERROR},
      {{"--parallel", "0"}, Action::ERROR},
      {{"--parallel", "-4"}, Action::ERROR},
      {{"--proxy", "h:00080"}, Action::RUN},
      {{"--settings="}, Action::ERROR},
      {{"--", ""}, Action::ERROR},
      {{"--"}, Action::RUN},
  };
  for (const Case& c : cases) {
    zarnok::CommandLine line = parse(c.words);
    std::string words;
    for (const char* word : c.words) {
      // The brackets make an empty word and the borders between words visible in a failure
      // message.
      words += std::string("[") + word + "]";
    }
    EXPECT_EQ(static_cast<int>(line.getAction()), static_cast<int>(c.action)) << words << " " << line.getError();
    // An error text must be there exactly when the action is ERROR, and the next check holds it to
    // a single line.
    EXPECT_EQ(line.getError().empty(), c.action != Action::ERROR) << words;
    EXPECT_EQ(line.getError().find('\n'), std::string::npos) << words;
  }
}

// The line may fill one column less than the terminal has, and the name gives way before the time
// does. At 40 columns the 15 of "3/40 measured: " and the 6 of " 59:59" leave 18 for the name,
// where each double-byte character takes two. At 10 columns not even the fixed text fits, and 9
// characters of it remain.
TEST(BatchProgress, TheLineFitsTheTerminalWithoutSplittingACharacter) {
  struct Case {
    std::string mirror;
    unsigned elapsed;
    int columns;
    std::string line;
  } cases[] = {
      {"ftp.example.jp", 62500, 80, "3/40 measured: ftp.example.jp 1:02"},
      {"東京 (ftp.example.jp)", 3599000, 40, "3/40 measured: 東京 (ftp.example. 59:59"},
      // One column short for the second double-byte character: it is left out whole.
      {"東京大学", 0, 24, "3/40 measured: 東 0:00"},
      {"bad\x1b]0;title\x07", 1000, 80, "3/40 measured: bad?]0;title? 0:01"},
      {"anything", 0, 10, "3/40 meas"},
  };
  for (const Case& c : cases) {
    // The names and the line are in the list's code page; this file is UTF-8.
    EXPECT_EQ(zarnok::BatchProgress::lineText(3, 40, platform::CodePage::fromUtf8(c.mirror), c.elapsed, c.columns),
              platform::CodePage::fromUtf8(c.line))
        << c.columns;
  }
}

// A lead byte before a control byte is no character: both become '?', and the terminal's guard
// keeps nothing but printable text whatever it is given.
TEST(BatchProgress, ALeadByteNeverCarriesAControlByteToTheTerminal) {
  EXPECT_EQ(zarnok::BatchProgress::lineText(1, 2, "\x81\x1b]0;PWNED\x81\x07", 0, 80),
            "1/2 measured: ??]0;PWNED?? 0:00");
  // A lead byte at the end of the name must not swallow the space before the time.
  EXPECT_EQ(zarnok::BatchProgress::lineText(1, 2, "a\x81", 0, 80), "1/2 measured: a? 0:00");
  // Here the unprintable bytes are dropped, not replaced by '?'; the complete double-byte pair and
  // the single byte before the x stay.
  EXPECT_EQ(zarnok::BatchProgress::printable("\x81\x1b[2J\x82\xa0\t\r\n\x7f\x80\xb1x\x9b"), "[2J\x82\xa0\xb1x");
}

} // namespace
