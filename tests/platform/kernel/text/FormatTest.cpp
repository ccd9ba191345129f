/*
 * Checks the text and the returned length of wsprintfA for flags, widths, precisions and a null
 * string, and then its output limit.
 */
#include "platform/api/Kernel.h"

#include <gtest/gtest.h>

#include <string>

TEST(wsprintfA, FormatsTheConversionsInUse) {
  char buffer[1024];
  struct Case {
    int length;
    std::string text;
    std::string expected;
  };
  // The length argument is evaluated before the body runs, so buffer already holds that call's
  // text when it is copied here.
  auto run = [&](int length) { return Case{length, buffer, ""}; };
  // Braced initialisers run in order, so the calls can share one buffer. -1234 splits into -1 and
  // -234 because division truncates towards zero.
  Case cases[] = {
      run(wsprintfA(buffer, "tamsa-%s", "Window")),
      run(wsprintfA(buffer, "%d.%03d\x95\x62", 3, 10)),
      run(wsprintfA(buffer, "%d.%03d", -1234 / 1000, -1234 % 1000)),
      run(wsprintfA(buffer, "%d|%i|%u|%x|%X", -2147483647 - 1, 42, 4294967295u, 255u, 0xBEEFu)),
      run(wsprintfA(buffer, "[%5d][%-5d][%05d][%.3d]", 42, 42, -42, 7)),
      run(wsprintfA(buffer, "[%4s][%-4s][%.2s][%c%%]", "ab", "ab", "abc", 'z')),
      run(wsprintfA(buffer, "%ld %lu %s", 7L, 8UL, static_cast<const char*>(nullptr))),
      run(wsprintfA(buffer, "100%")),
  };
  const char* expected[] = {
      "tamsa-Window",
      "3.010\x95\x62",
      "-1.-234",
      "-2147483648|42|4294967295|ff|BEEF",
      "[   42][42   ][-0042][007]",
      "[  ab][ab  ][ab][z%]",
      "7 8 (null)",
      "100%",
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].text, expected[i]) << i;
    EXPECT_EQ(cases[i].length, static_cast<int>(std::string(expected[i]).size())) << i;
  }
}

TEST(wsprintfA, StopsAtTheLimitOf1024Bytes) {
  std::string longText(2000, 'x');
  char buffer[1024 + 16];
  std::fill(std::begin(buffer), std::end(buffer), '#');
  // 1023 characters and the terminator fill the 1024 bytes; the '#' after them shows that nothing
  // was written beyond.
  EXPECT_EQ(wsprintfA(buffer, "%s", longText.c_str()), 1023);
  EXPECT_EQ(buffer[1023], '\0');
  EXPECT_EQ(buffer[1024], '#');
}
