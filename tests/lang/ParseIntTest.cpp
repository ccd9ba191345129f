/*
 * Checks parseInt on counted text: the value it builds, its silent wrap at 32 bits and the
 * exception for a byte that isn't a decimal digit. There is no sign or blank handling, and empty
 * text gives 0 instead of an error.
 */
#include "lang/NumberFormatException.h"
#include "lang/ParseInt.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using tamsa::NumberFormatException;
using tamsa::parseInt;

namespace {

int parse(const char* text, int radix = 10) { return parseInt(text, static_cast<int>(std::strlen(text)), radix); }

// Returns false when the text parses. When it doesn't, the exception's message and code are
// checked as well.
bool rejected(const char* text, int radix = 10) {
  try {
    parse(text, radix);
  } catch (NumberFormatException* caught) {
    std::unique_ptr<NumberFormatException> owned(caught);
    EXPECT_STREQ(owned->getMessage(), "number format");
    EXPECT_EQ(owned->getCode(), -1);
    return true;
  }
  return false;
}

} // namespace

TEST(ParseInt, ReadsDecimalDigitsAndWrapsWithoutAnOverflowCheck) {
  struct Case {
    const char* text;
    int expected;
  };
  // The result is the value modulo 2^32 read as a signed int. 4294967297 is 2^32 + 1 and gives 1;
  // 99999999999 less 23 times 2^32 leaves 1215752191.
  const Case cases[] = {
      {"80", 80},
      {"007", 7},
      {"", 0},
      {"2147483647", 2147483647},
      {"2147483648", -2147483647 - 1},
      {"4294967297", 1},
      {"4294967295", -1},
      {"99999999999", 1215752191},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse(c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST(ParseInt, RejectsEveryByteThatIsNotADecimalDigit) {
  // "/" and ":" are the neighbours of '0' and '9' in ASCII and catch a range check that is off by
  // one. The last text starts with a byte above 0x7F, which is negative where char is signed.
  for (const char* text : {"-1", "+1", "12 ", " 12", "1 2", "0x10", "1a", "/", ":", "\x82\x4f"}) {
    EXPECT_TRUE(rejected(text)) << '"' << text << '"';
  }
}

TEST(ParseInt, ReadsOnlyCountBytes) {
  // The count ends the text before the "x", which would otherwise be rejected.
  EXPECT_EQ(parseInt("3128x", 4, 10), 3128);
  EXPECT_EQ(parseInt("3128x", 0, 10), 0);
}

TEST(ParseInt, TakesTheDigitsWhateverTheRadix) {
  // The radix is only the multiplier: 1 * 8 + 9 = 17, although 9 is no octal digit. Letters stay
  // invalid even with radix 16.
  EXPECT_EQ(parse("19", 8), 17);
  EXPECT_EQ(parse("10", 16), 16);
  EXPECT_TRUE(rejected("ff", 16));
}
