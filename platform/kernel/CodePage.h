#pragma once
// Conversions between the system's ANSI code page (CP932) and Unicode, for the edges of the
// platform where text leaves the CP932 world: drawing, X11 titles and clipboard, and standard
// output and error. Every member may be called from any thread at any time.

#include <string>
#include <string_view>

namespace platform {

class CodePage {
public:
  // A byte that starts a two-byte character; the byte after it belongs to the same character.
  static constexpr bool isLeadByte(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
  }
  // A byte that does not start a valid CP932 character, or a lead byte with no valid trail,
  // becomes U+FFFD; decoding then resumes at the next byte.
  static std::string toUtf8(std::string_view cp932);
  static std::u32string toUtf32(std::string_view cp932);
  // A character that CP932 cannot represent, or a malformed UTF-8 sequence, becomes '?'.
  static std::string fromUtf8(std::string_view utf8);
  // UTF-8 to code points; a malformed sequence gives U+FFFD for its first byte.
  static std::u32string utf8ToUtf32(std::string_view utf8);
  // Bytes in the character set named (iconv's names) to code points; a byte sequence that is not
  // a character of the set gives U+FFFD for its first byte. Empty for a set iconv does not know.
  static std::u32string decode(std::string_view bytes, const char* charset);
  // Code points to the character set named; a character the set cannot hold becomes '?'.
  static std::string encode(std::u32string_view text, const char* charset);
  // Bytes in the character set named into CP932, piece by piece, so that a long text costs
  // little more than its result: a sequence that is no character of the set, and a character
  // CP932 lacks, become '?'. Every byte becomes '?' for a set iconv does not know.
  static std::string toCp932(std::string_view bytes, const char* charset);
  // Whether text converts between CP932 and the character set named (iconv's names).
  static bool isKnown(const char* charset);
  // The name iconv is given for a character set: EUC-JP is converted as Microsoft's variant
  // (EUC-JP-MS), which maps the characters CP932 holds (the wave dash, the NEC specials) to the
  // codes Japanese EUC text uses for them; every other name is passed on as it is.
  static std::string iconvName(const char* charset);
  // Appends one code point as UTF-8.
  static void appendUtf8(std::string& out, char32_t codePoint);
};

} // namespace platform
