/*
 * Feeds scripted chunks through a BufferedInputStream into a LineReader and compares the lines
 * that come out. The chunk borders and the buffer size decide where refills fall, so line ends can
 * be split across reads on purpose. The tests cover line-end pairs, the length limit, buffer
 * growth and a source that fails halfway.
 */
#include "ScriptedSource.h"

#include "io/BufferedInputStream.h"
#include "io/LineReader.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using tamsa::BufferedInputStream;
using tamsa::IOException;
using tamsa::LineReader;
using tamsa::StringBuffer;

namespace {

// A limit far above any test line, for the cases where the limit must play no part.
constexpr int MAX_LINE = 134217727;

// Every readLine result up to and including the first null, written as the text or "null".
std::vector<std::string> linesOf(std::vector<std::string> chunks, int maxLength = MAX_LINE) {
  ScriptedSource source(std::move(chunks));
  BufferedInputStream stream(&source, 4096);
  LineReader reader(&stream);
  std::vector<std::string> lines;
  // The bound on calls makes a reader that never returns null fail the comparison instead of
  // hanging the test.
  for (int calls = 0; calls < 100; ++calls) {
    std::unique_ptr<StringBuffer> line(reader.readLine(maxLength));
    if (!line) {
      lines.push_back("null");
      break;
    }
    lines.push_back(std::string(line->getBytes(), line->length()));
  }
  return lines;
}

using Lines = std::vector<std::string>;

} // namespace

TEST(LineReader, CutsLinesAtEveryKindOfLineEnd) {
  struct Case {
    std::string input;
    Lines lines;
  };
  // Two different line-end bytes in a row count as one end, in either order, while two equal ones
  // count as two. So "\r\n\n" is a pair and a single end, giving one empty line, and "\n\r\n\r" is
  // two pairs, also giving one empty line.
  const Case cases[] = {
      {"A\nB\n", {"A", "B", "null"}},
      {"A\r\nB\r\n", {"A", "B", "null"}},
      {"A\n\nB", {"A", "", "B", "null"}},
      {"A\r\n\r\nB", {"A", "", "B", "null"}},
      {"A\r\n\nB", {"A", "", "B", "null"}},
      {"A\r\n\n\nB", {"A", "", "", "B", "null"}},
      {"A\n\r\rB", {"A", "", "B", "null"}},
      {"A\n\r\n\rB", {"A", "", "B", "null"}},
      {"A\n\rB", {"A", "B", "null"}},
      {"\nA", {"", "A", "null"}},
      {"", {"null"}},
      {"A\rB\rC", {"A", "B", "C", "null"}},
      {"one\r\r\ntwo", {"one", "", "two", "null"}},
      {"name\tZarnok\x82\xd6\r\n", {"name\tZarnok\x82\xd6", "null"}},
      {std::string("a\0b\xff\n", 5), {std::string("a\0b\xff", 4), "null"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(linesOf({c.input}), c.lines) << '"' << c.input << '"';
  }
}

TEST(LineReader, PairsAreRecognisedAcrossBufferRefillsAndCalls) {
  // Here "\r" is the last byte of a chunk and its "\n" comes first in a later one. The reader must
  // remember the first byte between calls, or the "\n" would yield an extra empty line.
  EXPECT_EQ(linesOf({"A\r", "\nB\r", "\n", "C"}), (Lines{"A", "B", "C", "null"}));
}

TEST(LineReader, MaxLengthCutsALongLineIntoPieces) {
  // "abc" reaches the limit and is returned at once. "d" stays below it, so the same call also
  // consumes the "\n" and no empty line follows.
  EXPECT_EQ(linesOf({"abcd\n"}, 3), (Lines{"abc", "d", "null"}));
  // A line cut at the limit leaves its line end for the next call, which returns an empty line;
  // the dropped second byte of the pair then counts against the limit of the call after.
  EXPECT_EQ(linesOf({"ab\r\ncdef"}, 2), (Lines{"ab", "", "c", "de", "f", "null"}));
}

TEST(LineReader, LongLinesGrowTheBufferByDoubling) {
  std::string longLine(100, 'x');
  ScriptedSource source({longLine + "\n"});
  BufferedInputStream stream(&source, 4096);
  LineReader reader(&stream);
  std::unique_ptr<StringBuffer> line(reader.readLine(MAX_LINE));
  ASSERT_TRUE(line);
  EXPECT_EQ(line->length(), 100);
  // Growth goes from n to 2n + 1, and 135 lies on the path 16, 33, 67, 135. A block of 67 can't
  // hold 100 bytes and the terminating zero.
  EXPECT_EQ(line->capacity(), 135);
}

TEST(LineReader, ASourceFailingMidLineLosesThePartialLineAndPassesTheExceptionOn) {
  ScriptedSource source({"first\npart", "ial\nnext\n"});
  // With a buffer of 4 the raw reads return "firs", "t\npa" and then "r", cut short at 9 bytes;
  // the next read raises. By then "first" has been returned and "par" has been collected for the
  // second line, and that part is lost.
  source.failAfter(9);
  BufferedInputStream stream(&source, 4);
  LineReader reader(&stream);
  std::unique_ptr<StringBuffer> first(reader.readLine(MAX_LINE));
  ASSERT_TRUE(first);
  EXPECT_EQ(std::string(first->getBytes(), first->length()), "first");
  try {
    std::unique_ptr<StringBuffer> lost(reader.readLine(MAX_LINE));
    ADD_FAILURE() << "no exception";
  } catch (IOException* caught) {
    std::unique_ptr<IOException> owned(caught);
    EXPECT_STREQ(owned->getMessage(), "broken");
  }
}
