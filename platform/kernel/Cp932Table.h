#pragma once
// CP932's characters, from tables made when the platform is built out of the C library's own
// converter (cp932-table/): CodePage converts CP932 text with them exactly as that converter
// does, without loading it (a module, its cache and their mappings at every start). Read-only
// data: any thread may call at any time.

#include <cstdint>

namespace platform {

class Cp932Table {
public:
  // The character of a byte from 0x80 that is one by itself (the half-width katakana); 0 for a
  // lead byte and for a byte that starts no character.
  static char32_t single(unsigned char byte);
  // The character of a lead byte (CodePage::isLeadByte) and the byte after it; 0 for none.
  static char32_t pair(unsigned char lead, unsigned char trail);
  // CP932's bytes for a character from U+0080: one byte (below 0x100), or the lead byte times
  // 0x100 plus the trail byte; 0 when CP932 has no such character.
  static std::uint16_t encode(char32_t character);
  // Whether the C library's converter writes nothing at all for a character (the language tags,
  // U+E0000-U+E007F): CP932 text written from it leaves it out.
  static bool dropped(char32_t character);
};

} // namespace platform
