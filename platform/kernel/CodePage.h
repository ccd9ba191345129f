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
  // Appends one code point as UTF-8.
  static void appendUtf8(std::string& out, char32_t codePoint);
};

} // namespace platform
