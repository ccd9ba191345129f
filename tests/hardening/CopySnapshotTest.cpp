// The copy command pressed 200 times while a pass ranks its rows, with the program in this
// process so that ThreadSanitizer watches the window thread, the worker and the copies together.
// Every clipboard text must be one consistent state of the list: the measured rows first, sorted
// by result (among equal results the one measured last first), then the unmeasured rows in page
// order with an empty result, and every row whole (its name, abbreviation and address belong to
// the same mirror).

#include "platform/kernel/CodePage.h"
#include "tests/hardening/InProcess.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

tamsa::Frame* createMainWindow() { return makeMainWindowForTest(); }

namespace {

using support::LoopbackServer;

constexpr int MIRRORS = 40;
constexpr int COPIES = 200;
constexpr const char* HEADING = "名前\t略称\tアドレス\tftp 応答時間";

std::string abbreviationOf(int index) { return "M" + std::to_string(index); }
std::string nameOf(int index) { return "Mirror " + std::to_string(index); }
std::string addressOf(int index) { return "127.0.1." + std::to_string(index + 1); }

// Greeting delays in page order: mixed, with ties, so that rows move up by various distances.
int delayOf(int index) { return 5 + (index * 37) % 40 / 5 * 5; }

std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) {
      return parts;
    }
    start = end + separator.size();
  }
}

// Checks one clipboard text; answers the number of measured rows, or -1 after a failure.
int checkSnapshot(const std::string& text, int copy) {
  std::vector<std::string> lines = split(text, "\r\n");
  EXPECT_GE(lines.size(), 2u) << "copy " << copy;
  EXPECT_EQ(lines.back(), "") << "copy " << copy << ": the last line ends in CR LF";
  EXPECT_EQ(lines.at(0), HEADING) << "copy " << copy;
  int rows = static_cast<int>(lines.size()) - 2;
  EXPECT_LE(rows, MIRRORS) << "copy " << copy;
  int measured = 0;
  int lastResult = -1;
  int lastIndex = -1;
  std::set<int> measuredMirrors;
  for (int row = 0; row < rows; ++row) {
    std::vector<std::string> fields = split(lines[row + 1], "\t");
    if (fields.size() != 4u) {
      ADD_FAILURE() << "copy " << copy << " row " << row << ": " << lines[row + 1];
      return -1;
    }
    int index = -1;
    for (int candidate = 0; candidate < MIRRORS; ++candidate) {
      if (fields[0] == nameOf(candidate)) {
        index = candidate;
      }
    }
    if (index < 0) {
      ADD_FAILURE() << "copy " << copy << " row " << row << " has no mirror's name: " << lines[row + 1];
      return -1;
    }
    // While the page is parsed the newest row may still lack its abbreviation and address.
    bool beingAdded = rows < MIRRORS && row == rows - 1 && fields[3].empty();
    bool whole = fields[1] == abbreviationOf(index) && fields[2] == addressOf(index);
    if (!whole && !(beingAdded && (fields[1].empty() || fields[1] == abbreviationOf(index)) && fields[2].empty())) {
      ADD_FAILURE() << "copy " << copy << " row " << row << " is not one mirror's: " << lines[row + 1];
      return -1;
    }
    if (!fields[3].empty()) {
      int result = support::millisecondsOf(fields[3]);
      if (row != measured || result < 0 || result < lastResult || (result == lastResult && index > lastIndex)) {
        ADD_FAILURE() << "copy " << copy << " row " << row << " is out of order: " << text;
        return -1;
      }
      lastResult = result;
      lastIndex = index;
      measuredMirrors.insert(index);
      ++measured;
    } else if (index != row) {
      // The unmeasured rows are the mirrors after the measured ones, in page order.
      ADD_FAILURE() << "copy " << copy << " row " << row << " should be mirror " << row << ": " << text;
      return -1;
    }
  }
  // The measured rows are the first mirrors of the page, each once.
  EXPECT_EQ(measuredMirrors.size(), static_cast<std::size_t>(measured)) << "copy " << copy;
  if (measured > 0) {
    EXPECT_EQ(*measuredMirrors.rbegin(), measured - 1) << "copy " << copy;
  }
  return measured;
}

// The snapshot check itself rejects the states a broken row move would show.
TEST(CopySnapshots, TheCheckRejectsInconsistentLists) {
  auto row = [](int index, const char* time) {
    return nameOf(index) + "\t" + abbreviationOf(index) + "\t" + addressOf(index) + "\t" + time + "\r\n";
  };
  std::string head = std::string(HEADING) + "\r\n";
  ASSERT_EQ(checkSnapshot(head + row(1, "0.010秒") + row(0, "0.020秒") + row(2, ""), 0), 2);
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"unsorted", head + row(0, "0.020秒") + row(1, "0.010秒") + row(2, "")},
      {"a tie in page order", head + row(0, "0.010秒") + row(1, "0.010秒") + row(2, "")},
      {"unmeasured out of page order", head + row(0, "0.010秒") + row(2, "") + row(1, "")},
      {"a row half moved", head + nameOf(1) + "\t" + abbreviationOf(0) + "\t" + addressOf(1) + "\t0.010秒\r\n" +
                               row(0, "0.020秒") + row(2, "")},
      {"a row twice", head + row(0, "0.010秒") + row(0, "0.010秒") + row(2, "")},
  };
  for (const Case& c : cases) {
    ::testing::TestPartResultArray failures;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
      checkSnapshot(c.text, 0);
    }
    EXPECT_GT(failures.size(), 0) << c.what;
  }
}

TEST(CopySnapshots, TwoHundredCopiesDuringAPassAreEachOneStateOfTheList) {
  if (std::getenv("ZARNOK_NO_NETNS") != nullptr) {
    GTEST_SKIP() << "needs a private network namespace";
  }
  std::vector<support::Mirror> mirrors;
  std::vector<std::unique_ptr<LoopbackServer>> greeters;
  for (int index = 0; index < MIRRORS; ++index) {
    mirrors.push_back({abbreviationOf(index), nameOf(index), addressOf(index)});
    // The last mirror is slow, so the pass outlasts the copies.
    int delay = index == MIRRORS - 1 ? 4000 : delayOf(index);
    greeters.push_back(std::make_unique<LoopbackServer>(
        addressOf(index).c_str(), 21, LoopbackServer::InTurn{{LoopbackServer::greetingAfter(delay)}}));
    ASSERT_TRUE(greeters.back()->listening());
  }
  LoopbackServer page("127.0.0.1", 80, LoopbackServer::page(support::mirrorListPage(mirrors)));
  ASSERT_TRUE(page.listening());

  hardening::InProcessProgram program("page\thttp://127.0.0.1/downloadsite.html\nmode\tftp\nloop\t1\ntimeout\t6000\n");
  ASSERT_TRUE(program.started());
  HWND window = program.window(10000);
  ASSERT_NE(window, nullptr);
  // Until the pass has made the columns a copy places nothing.
  std::optional<std::string> text;
  for (int attempt = 0; attempt < 2000 && !text; ++attempt) {
    text = hardening::InProcessProgram::copy(window);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(text) << "no copy gave a text";

  std::set<int> measuredCounts;
  for (int copy = 0; copy < COPIES; ++copy) {
    text = hardening::InProcessProgram::copy(window);
    ASSERT_TRUE(text) << "copy " << copy << " placed nothing";
    // The clipboard holds the list's code page; the checks read UTF-8.
    int measured = checkSnapshot(platform::CodePage::toUtf8(*text), copy);
    ASSERT_GE(measured, 0);
    measuredCounts.insert(measured);
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
  }
  std::printf("%d copies saw %zu different numbers of measured rows, up to %d of %d\n", COPIES, measuredCounts.size(),
              *measuredCounts.rbegin(), MIRRORS);
  // The copies were spread over the probe loop, not all before or after it.
  EXPECT_GE(measuredCounts.size(), 5u);

  std::optional<int> exitCode = program.wait(30000);
  ASSERT_TRUE(exitCode) << "the pass did not end";
  EXPECT_EQ(*exitCode, 0);
}

} // namespace
