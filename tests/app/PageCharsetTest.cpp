#include "app/PageCharset.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(PageCharset, NamedByTheHeaderOrAMetaLine) {
  struct Case {
    const char* text;
    bool header;
    const char* charset;
  } cases[] = {
      {"text/html; charset=UTF-8", true, "UTF-8"},
      {"text/html;charset=\"euc-jp\"", true, "euc-jp"},
      {" text/html ; Charset = Shift_JIS", true, "Shift_JIS"},
      {"text/html", true, ""},
      {"", true, ""},
      {"<meta charset=\"utf-8\">", false, "utf-8"},
      {"  <META CHARSET=EUC-JP>", false, "EUC-JP"},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=x-euc-jp\">", false, "x-euc-jp"},
      {"<meta name=\"description\" content=\"mirrors\">", false, ""},
      {"<p>charset=utf-8</p>", false, ""},
  };
  for (const Case& c : cases) {
    std::string found =
        c.header ? zarnok::PageCharset::fromContentType(c.text) : zarnok::PageCharset::fromMetaLine(c.text);
    EXPECT_EQ(found, c.charset) << c.text;
  }
}

TEST(PageCharset, LinesIntoTheCodePage) {
  struct Case {
    const char* charset;
    std::string line;
    std::string cp932;
    bool converts;
  } cases[] = {
      {"UTF-8", "\xE5\x90\x8D\xE5\x8F\xA4\xE5\xB1\x8B", "\x96\xBC\x8C\xC3\x89\xAE", true},
      {"utf8", "<TD>\xE3\x83\x9F</TD>", "<TD>\x83\x7E</TD>", true},
      {"EUC-JP", "\xCC\xBE\xB8\xC5\xB2\xB0", "\x96\xBC\x8C\xC3\x89\xAE", true},
      {"euc-jp", "\xA1\xC1", "\x81\x60", true},
      {"UTF-8", "\xF0\x9F\x98\x80!", "?!", true},
      {"UTF-8", "\xFF\xFEok", "??ok", true},
      {"Shift_JIS", "\x96\xBC", "\x96\xBC", false},
      {"windows-31j", "\x96\xBC", "\x96\xBC", false},
      {"x-no-such-set", "\x96\xBC", "\x96\xBC", false},
  };
  for (const Case& c : cases) {
    zarnok::PageCharset charset;
    charset.name(c.charset);
    EXPECT_EQ(charset.converts(), c.converts) << c.charset;
    tamsa::String line(c.line.data(), 0, static_cast<int>(c.line.size()));
    std::unique_ptr<tamsa::String> converted(charset.toCodePage(line));
    EXPECT_EQ(std::string(converted->getBytes(), static_cast<std::size_t>(converted->length())), c.cp932) << c.charset;
  }
  zarnok::PageCharset first;
  first.name("UTF-8");
  first.name("EUC-JP");
  EXPECT_TRUE(first.converts());
  tamsa::String utf8("\xE3\x83\x9F");
  std::unique_ptr<tamsa::String> converted(first.toCodePage(utf8));
  EXPECT_STREQ(converted->getBytes(), "\x83\x7E") << "the first name counts";
}

} // namespace
