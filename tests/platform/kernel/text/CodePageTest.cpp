#include "platform/kernel/CodePage.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cerrno>
#include <string>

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

namespace {

// The C library's converter, as the reference the code page's own tables are checked against.
class Iconv {
public:
  Iconv(const char* to, const char* from) : m_descriptor(iconv_open(to, from)) {}
  ~Iconv() {
    if (valid()) {
      iconv_close(m_descriptor);
    }
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool valid() const { return m_descriptor != reinterpret_cast<iconv_t>(-1); }

  // CP932 bytes to code points in one call over all of them; where the converter stops at a byte
  // that starts no character, U+FFFD for that byte and on from the next.
  std::u32string decode(const std::string& bytes) {
    std::u32string result;
    iconv(m_descriptor, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
      wchar_t buffer[16];
      char* out = reinterpret_cast<char*>(buffer);
      std::size_t outLeft = sizeof buffer;
      std::size_t status = iconv(m_descriptor, &in, &inLeft, &out, &outLeft);
      for (wchar_t* at = buffer; at < reinterpret_cast<wchar_t*>(out); ++at) {
        result.push_back(static_cast<char32_t>(*at));
      }
      if (status == static_cast<std::size_t>(-1) && errno != E2BIG) {
        result.push_back(U'\uFFFD');
        ++in;
        --inLeft;
        iconv(m_descriptor, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return result;
  }

  // One code point to CP932, or "?" where it has none.
  std::string encode(char32_t character) {
    iconv(m_descriptor, nullptr, nullptr, nullptr, nullptr);
    wchar_t input = static_cast<wchar_t>(character);
    char* in = reinterpret_cast<char*>(&input);
    std::size_t inLeft = sizeof input;
    char output[8];
    char* out = output;
    std::size_t outLeft = sizeof output;
    if (iconv(m_descriptor, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
      return "?";
    }
    return std::string(output, out);
  }

private:
  iconv_t m_descriptor;
};

std::string utf8(char32_t character) {
  std::string text;
  CodePage::appendUtf8(text, character);
  return text;
}

} // namespace

// The code page converts with tables of its own; they must give what the C library's converter
// gives, for every byte, every pair of bytes and every character.
TEST(CodePage, ConvertsEveryCharacterAsTheCLibrary) {
  Iconv decoder("WCHAR_T", "CP932");
  Iconv encoder("CP932", "WCHAR_T");
  ASSERT_TRUE(decoder.valid() && encoder.valid());
  int wrong = 0;
  for (unsigned first = 0; first < 0x100; ++first) {
    std::string one(1, static_cast<char>(first));
    wrong += CodePage::toUtf32(one) != decoder.decode(one);
    for (unsigned second = 0; second < 0x100 && wrong < 10; ++second) {
      std::string two{static_cast<char>(first), static_cast<char>(second)};
      std::u32string expected = decoder.decode(two);
      EXPECT_EQ(CodePage::toUtf32(two), expected) << std::hex << first << " " << second;
      wrong += CodePage::toUtf32(two) != expected;
    }
  }
  for (char32_t character = 0x80; character <= 0x10FFFF && wrong < 10; ++character) {
    if (character >= 0xD800 && character <= 0xDFFF) {
      continue; // no UTF-8 text holds one
    }
    std::string expected = character == 0xFFFD ? "?" : encoder.encode(character);
    EXPECT_EQ(CodePage::fromUtf8(utf8(character)), expected) << std::hex << static_cast<unsigned>(character);
    wrong += CodePage::fromUtf8(utf8(character)) != expected;
  }
  EXPECT_EQ(wrong, 0);
}

TEST(CodePage, ResumesAfterABadLeadByteAtTheNextByte) {
  // A lead byte that makes no character with the byte after it gives U+FFFD for itself alone, and
  // decoding goes on at that next byte, which may be a lead byte itself whose trail comes after it.
  struct Case {
    std::string cp932;
    std::u32string expected;
  };
  const Case cases[] = {
      {"\x85\x81\x40", U"\uFFFD\uFFFD@"},
      {"\x81\x7f\x81\x40", U"\uFFFD\x7F\u3000"},
      {"\xa0\x82\xa0\xfd", U"\uFFFD\u3042\uFFFD"},
      {"\xfc\xfc\x81", U"\uFFFD\uFFFD\uFFFD"},
      // The user-defined rows.
      {"\xf0\x40\xf9\xfc", U"\uE000\uE757"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CodePage::toUtf32(c.cp932), c.expected);
  }
}
