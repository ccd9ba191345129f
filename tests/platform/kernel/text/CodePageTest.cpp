#include "platform/kernel/CodePage.h"

#include <gtest/gtest.h>

using platform::CodePage;

TEST(CodePage, ConvertsCp932BothWays) {
  struct Case {
    std::string cp932;
    std::string utf8;
  };
  const Case cases[] = {
      {"", ""},
      {"ping \t\r\n", "ping \t\r\n"},
      // "名前", "略称", "応答時間", "秒".
      {"\x96\xbc\x91\x4f", "\xe5\x90\x8d\xe5\x89\x8d"},
      {"\x97\xaa\x8f\xcc", "\xe7\x95\xa5\xe7\xa7\xb0"},
      {"\x89\x9e\x93\x9a\x8e\x9e\x8a\xd4", "\xe5\xbf\x9c\xe7\xad\x94\xe6\x99\x82\xe9\x96\x93"},
      {"3.010\x95\x62", "3.010\xe7\xa7\x92"},
      // A half-width katakana, and the wave dash CP932 maps to the full-width tilde.
      {"\xb1", "\xef\xbd\xb1"},
      {"\x81\x60", "\xef\xbd\x9e"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodePage::toUtf8(c.cp932), c.utf8);
    EXPECT_EQ(CodePage::fromUtf8(c.utf8), c.cp932);
  }
  EXPECT_EQ(CodePage::toUtf32("a\x82\xa0"), std::u32string(U"a\u3042"));
}

TEST(CodePage, ReplacesWhatCannotBeConverted) {
  // A byte that starts no character, a lead byte before a non-trail byte, a lead byte at the end.
  EXPECT_EQ(CodePage::toUtf8("a\xff"
                             "b\x81 c\x82"),
            "a\xef\xbf\xbd"
            "b\xef\xbf\xbd c\xef\xbf\xbd");
  // Malformed UTF-8 (each byte of it), a surrogate, and characters CP932 does not have.
  EXPECT_EQ(CodePage::fromUtf8("x\xc3(y\xed\xa0\x80z\xe2\x82\xac\xf0\x9f\x98\x80"), "x?(y???z??");
  EXPECT_EQ(CodePage::utf8ToUtf32("\xe3\x81\x82\x80"), std::u32string(U"\u3042\uFFFD"));
}
