/*
 * Checks String and its growing subclass StringBuffer. Both hold counted bytes followed by a zero
 * byte, so text may contain zeros, and the capacity includes that extra byte. Queries pull
 * positions into range or answer with a default, and substring and replace return new strings that
 * the caller owns. Inserting in a StringBuffer changes it in place and may move its block.
 */
#include "lang/String.h"
#include "lang/StringBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using tamsa::String;
using tamsa::StringBuffer;

namespace {

// Uses the length, so zero bytes inside the text take part in comparisons.
std::string text(const String& string) { return std::string(string.getBytes(), string.length()); }

} // namespace

TEST(String, ConstructorsMakeExactBlocksWithATerminatingZero) {
  String empty;
  EXPECT_EQ(empty.length(), 0);
  // Even an empty string owns one byte for its terminating zero, so getBytes can be used as a C
  // string.
  EXPECT_EQ(empty.capacity(), 1);
  EXPECT_EQ(empty.getBytes()[0], '\0');

  String fromText("mode\tftp");
  EXPECT_EQ(fromText.length(), 8);
  EXPECT_EQ(fromText.capacity(), 9);

  const char bytesWithZero[] = {'a', '\0', 'b'};
  String fromBytes(bytesWithZero, 0, 3);
  // The zero in the middle counts as an ordinary byte, because the length comes from the argument.
  EXPECT_EQ(fromBytes.length(), 3);
  EXPECT_EQ(fromBytes.charAt(2), 'b');
  EXPECT_EQ(fromBytes.getBytes()[3], '\0');

  String copy(fromBytes);
  EXPECT_EQ(copy.length(), 3);
  EXPECT_EQ(copy.capacity(), 4);
  // A copy has its own block, so changing or freeing one string can't affect the other.
  EXPECT_NE(copy.getBytes(), fromBytes.getBytes());

  String withRoom(16);
  EXPECT_EQ(withRoom.length(), 0);
  EXPECT_EQ(withRoom.capacity(), 16);
  // A requested capacity of 0 is raised to 1 to leave room for the zero byte.
  EXPECT_EQ(String(0).capacity(), 1);
}

TEST(String, QueriesCountBytesAndStayInRange) {
  String path("a/b/c");
  EXPECT_EQ(path.charAt(-1), '\0');
  // 5 is the length, so this is the first position out of range. The '\0' returned there can't be
  // told from a zero byte within the text.
  EXPECT_EQ(path.charAt(5), '\0');
  EXPECT_EQ(path.charAt(4), 'c');

  EXPECT_TRUE(String().equals("", 0));
  EXPECT_TRUE(String("mode\tftp").equals("mode\tftp", 8));
  // equals compares the lengths too; a matching prefix is not enough.
  EXPECT_FALSE(String("mode\tftpx").equals("mode\tftp", 8));
  EXPECT_FALSE(String("mode\tftq").equals("mode\tftp", 8));

  EXPECT_TRUE(String().startsWith("x", 0));
  // A count of zero or less leaves nothing to compare and so matches. A prefix longer than the
  // text doesn't.
  EXPECT_TRUE(path.startsWith("zzz", -1));
  EXPECT_TRUE(path.startsWith("a/", 2));
  EXPECT_FALSE(path.startsWith("a/b/c/", 6));
  EXPECT_FALSE(path.startsWith("b", 1));
  EXPECT_TRUE(String("proxyport\t8080").startsWith("proxyport\t", 10));
}

TEST(String, IndexOfFindsTheFirstMatchFromThePosition) {
  String line("<td>x</td>");
  struct Case {
    int result;
    int expected;
  };
  // In this 10-byte line '<' stands at 0 and 5 and 'x' at 4. A negative start counts as 0. An
  // empty pattern matches at its start position up to and including the length, so 10 is found and
  // 11 isn't. "</td>x" fails because it would run past the end.
  Case cases[] = {
      {line.indexOf('<'), 0},
      {line.indexOf('<', 1), 5},
      {line.indexOf('<', 10), -1},
      {line.indexOf('<', -3), 0},
      {line.indexOf('q'), -1},
      {line.indexOf("</td>", 0, 5), 5},
      {line.indexOf("<td>", 1, 4), -1},
      {line.indexOf("", 10, 0), 10},
      {line.indexOf("", 4, 0), 4},
      {line.indexOf("", 11, 0), -1},
      {line.indexOf("</td>x", 0, 6), -1},
      {line.indexOf("x", -2, 1), 4},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].result, cases[i].expected) << "case " << i;
  }
}

TEST(String, SubstringAndReplaceMakeNewStringsAndLeaveTheReceiver) {
  String path("dir/sub/file.txt");
  // The end position is exclusive: 4 to 7 gives the three bytes "sub", and with the zero byte a
  // capacity of 4.
  std::unique_ptr<String> middle(path.substring(4, 7));
  EXPECT_EQ(text(*middle), "sub");
  EXPECT_EQ(middle->capacity(), 4);

  std::unique_ptr<String> empty(path.substring(3, 3));
  EXPECT_EQ(empty->length(), 0);
  EXPECT_EQ(empty->capacity(), 1);

  // The bounds are clamped to 0 and 16, the length. An end before the start, as in the next call,
  // gives an empty string.
  std::unique_ptr<String> clamped(path.substring(-5, 100));
  EXPECT_EQ(text(*clamped), "dir/sub/file.txt");
  std::unique_ptr<String> reversed(path.substring(9, 2));
  EXPECT_EQ(reversed->length(), 0);

  std::unique_ptr<String> backslashed(path.replace('/', '\\'));
  EXPECT_EQ(text(*backslashed), "dir\\sub\\file.txt");
  EXPECT_EQ(text(path), "dir/sub/file.txt");
}

TEST(String, ReleaseDeletesTheString) {
  // The sanitizer build reports a leak or a double delete here if release gets it wrong.
  auto* string = new String("row text");
  string->release();
  StringBuffer* buffer = new StringBuffer(16);
  // The release goes through the base class but must free a whole StringBuffer, as the object was
  // created as one.
  static_cast<String*>(buffer)->release();
}

TEST(StringBuffer, SingleBytesDoubleTheBlockWhenItIsFull) {
  StringBuffer buffer(16);
  int capacities[40];
  for (int i = 0; i < 40; ++i) {
    buffer.insert(buffer.length(), static_cast<char>('a' + i % 26));
    capacities[i] = buffer.capacity();
  }
  // 15 bytes and the zero just fill 16. The 16th byte makes the block 2 * 16 + 1 = 33, which is
  // enough for 32 bytes, and the 33rd makes it 2 * 33 + 1 = 67.
  EXPECT_EQ(capacities[14], 16);
  EXPECT_EQ(capacities[15], 33);
  EXPECT_EQ(capacities[31], 33);
  EXPECT_EQ(capacities[32], 67);
  EXPECT_EQ(buffer.length(), 40);
  EXPECT_EQ(buffer.getBytes()[40], '\0');
  EXPECT_EQ(buffer.charAt(39), 'a' + 39 % 26);
}

TEST(StringBuffer, RunsThatDoNotFitGetAnExactBlock) {
  StringBuffer buffer(16);
  buffer.insert(0, "0123456789abcdefghij", 20);
  EXPECT_EQ(buffer.length(), 20);
  // A run gets exactly what it needs, 20 + 1, and no spare room, so many small runs would
  // reallocate more often than single bytes.
  EXPECT_EQ(buffer.capacity(), 21);

  StringBuffer roomy(16);
  roomy.insert(0, "0123456789abcde", 15);
  EXPECT_EQ(roomy.capacity(), 16);
  roomy.insert(15, "!", 1);
  // Even a run of one byte follows the exact rule: 15 + 1 + 1 = 17, where the single-byte insert
  // would have gone to 33.
  EXPECT_EQ(roomy.capacity(), 17);
  EXPECT_EQ(text(roomy), "0123456789abcde!");
}

TEST(StringBuffer, InsertShiftsTheTailAndKeepsTheZeroByte) {
  StringBuffer buffer("bcd");
  buffer.insert(0, 'a');
  EXPECT_EQ(text(buffer), "abcd");
  EXPECT_EQ(buffer.getBytes()[4], '\0');

  StringBuffer roomy(16);
  roomy.insert(0, "ad", 2);
  roomy.insert(1, "bc", 2);
  roomy.insert(0, '>');
  // The count of 2 carries the zero byte in as text. The buffer held ">abcd", so the length
  // becomes 7.
  roomy.insert(roomy.length(), "\0z", 2);
  EXPECT_EQ(roomy.length(), 7);
  EXPECT_EQ(std::string(roomy.getBytes(), 7), std::string(">abcd\0z", 7));
  EXPECT_EQ(roomy.getBytes()[7], '\0');

  // Positions outside the text are pulled inside it; a negative count inserts nothing.
  StringBuffer clamped("mid");
  clamped.insert(-4, '<');
  clamped.insert(99, '>');
  clamped.insert(2, "zz", -1);
  EXPECT_EQ(text(clamped), "<mid>");
}

TEST(StringBuffer, InsertsItsOwnBytes) {
  StringBuffer buffer(32);
  buffer.insert(0, "abc", 3);
  // The source lies in the block being changed, and 32 bytes are enough to stay in it. The tail
  // "bc" moves to position 4, then "abc" is copied from 0 to 1, which overlaps. A plain forward
  // byte copy would repeat the 'a' and give "aaaabc".
  buffer.insert(1, buffer.getBytes(), 3);
  EXPECT_EQ(text(buffer), "aabcbc");
}
