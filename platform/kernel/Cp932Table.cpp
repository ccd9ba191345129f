/*
 * Converts between CP932 bytes and characters by table lookup: decoding indexes SINGLE_BYTES or
 * DOUBLE_BYTES directly, while encoding searches ENCODINGS. The included tables use Cp932Encoding,
 * so it has to be declared ahead of them.
 */
#include "platform/kernel/Cp932Table.h"

#include "platform/kernel/CodePage.h"

#include <algorithm>
#include <iterator>

namespace platform {

namespace {

struct Cp932Encoding {
  char16_t character;
  std::uint16_t bytes;
};

#include "platform/kernel/Cp932Characters.inc"

constexpr unsigned FIRST_TRAIL = 0x40;
constexpr unsigned TRAILS = std::size(DOUBLE_BYTES[0]);

// The row of a lead byte in DOUBLE_BYTES: 0x81-0x9F, then 0xE0-0xFC.
constexpr unsigned leadRow(unsigned char lead) { return lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 0x1F; }
static_assert(leadRow(0xFC) + 1 == std::size(DOUBLE_BYTES));

} // namespace

char32_t Cp932Table::single(unsigned char byte) { return byte < 0x80 ? byte : SINGLE_BYTES[byte - 0x80]; }

char32_t Cp932Table::pair(unsigned char lead, unsigned char trail) {
  // Both bytes are checked before indexing, as leadRow holds only for real lead bytes.
  if (!CodePage::isLeadByte(lead) || trail < FIRST_TRAIL || trail - FIRST_TRAIL >= TRAILS) {
    return 0;
  }
  return DOUBLE_BYTES[leadRow(lead)][trail - FIRST_TRAIL];
}

std::uint16_t Cp932Table::encode(char32_t character) {
  if (character < 0x80 || character > 0xFFFF) {
    return 0;
  }
  // The binary search relies on ENCODINGS being sorted by character.
  const Cp932Encoding* found =
      std::lower_bound(std::begin(ENCODINGS), std::end(ENCODINGS), character,
                       [](const Cp932Encoding& entry, char32_t wanted) { return entry.character < wanted; });
  return found != std::end(ENCODINGS) && found->character == character ? found->bytes : 0;
}

bool Cp932Table::dropped(char32_t character) { return character >= FIRST_DROPPED && character <= LAST_DROPPED; }

} // namespace platform
