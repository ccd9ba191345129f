// Writes the tables of platform/kernel/Cp932Table.cpp: every character of CP932 as the C library's
// converter decodes and encodes it, so that the program converts exactly as that converter does
// without loading it. Fails, writing nothing, where the converter is missing or does not work the
// way the tables assume (one-byte characters below 0x80 as themselves, two-byte characters only
// after the lead bytes of CodePage::isLeadByte with a trail byte of 0x40-0xFC, nothing beyond
// U+FFFF, and one range of characters at most that it drops, writing nothing for them).
//
//   cp932_table_generator OUTPUT

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned FIRST_TRAIL = 0x40;
constexpr unsigned LAST_TRAIL = 0xFC;

bool isLeadByte(unsigned byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

enum class Outcome { CHARACTER, NO_CHARACTER, CUT_OFF, OTHER };

struct Decoded {
  Outcome outcome = Outcome::OTHER;
  char32_t character = 0;
};

// Decodes bytes that must make exactly one character.
Decoded decode(iconv_t converter, const std::string& bytes) {
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  wchar_t out[4];
  char* at = reinterpret_cast<char*>(out);
  std::size_t outLeft = sizeof out;
  std::size_t status = iconv(converter, &in, &inLeft, &at, &outLeft);
  std::size_t produced = (sizeof out - outLeft) / sizeof(wchar_t);
  if (status == static_cast<std::size_t>(-1)) {
    if (produced == 0 && inLeft == bytes.size()) {
      return {errno == EILSEQ ? Outcome::NO_CHARACTER : errno == EINVAL ? Outcome::CUT_OFF : Outcome::OTHER, 0};
    }
    return {};
  }
  if (inLeft != 0 || produced != 1) {
    return {};
  }
  return {Outcome::CHARACTER, static_cast<char32_t>(out[0])};
}

// CP932's bytes for a character: none when it has none, empty when the converter drops it, "?"
// (which no character above 0x7F is written as) when the converter does something else.
std::optional<std::string> encode(iconv_t converter, char32_t character) {
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  wchar_t input = static_cast<wchar_t>(character);
  char* in = reinterpret_cast<char*>(&input);
  std::size_t inLeft = sizeof input;
  char out[8];
  char* at = out;
  std::size_t outLeft = sizeof out;
  if (iconv(converter, &in, &inLeft, &at, &outLeft) == static_cast<std::size_t>(-1)) {
    if (errno == EILSEQ && inLeft == sizeof input) {
      return std::nullopt;
    }
    return "?";
  }
  iconv(converter, nullptr, nullptr, &at, &outLeft);
  return std::string(out, sizeof out - outLeft);
}

bool fail(const char* what, unsigned code) {
  std::fprintf(stderr, "cp932_table_generator: %s (0x%X)\n", what, code);
  return false;
}

bool writeTables(std::ostringstream& out) {
  static_assert(sizeof(wchar_t) == sizeof(char32_t), "the C library's code points are 32 bits wide");
  iconv_t decoder = iconv_open("WCHAR_T", "CP932");
  iconv_t encoder = iconv_open("CP932", "WCHAR_T");
  if (decoder == reinterpret_cast<iconv_t>(-1) || encoder == reinterpret_cast<iconv_t>(-1)) {
    return fail("the C library converts no CP932", 0);
  }
  out << "// CP932's characters as the C library converts them, written by cp932_table_generator when\n"
         "// the platform is built.\n\n";
  out << "// The character of each byte from 0x80 that is one by itself; 0 for the rest.\n"
         "constexpr char16_t SINGLE_BYTES[128] = {";
  for (unsigned byte = 0; byte < 0x100; ++byte) {
    Decoded single = decode(decoder, std::string(1, static_cast<char>(byte)));
    if (isLeadByte(byte) ? single.outcome != Outcome::CUT_OFF
                         : single.outcome != Outcome::CHARACTER && single.outcome != Outcome::NO_CHARACTER) {
      return fail("a byte decodes otherwise than as a character of its own or a lead byte", byte);
    }
    if (byte < 0x80) {
      if (single.outcome != Outcome::CHARACTER || single.character != byte) {
        return fail("a byte below 0x80 is not itself", byte);
      }
      continue;
    }
    if (single.outcome == Outcome::CHARACTER && (single.character == 0 || single.character > 0xFFFF)) {
      return fail("a byte decodes beyond U+FFFF", byte);
    }
    out << (byte % 16 == 0 ? "\n    " : " ") << (single.outcome == Outcome::CHARACTER ? single.character : 0) << ",";
  }
  out << "\n};\n\n";
  out << "// The character of each lead byte (in order) with each trail byte from 0x" << std::hex << std::uppercase
      << FIRST_TRAIL << " to 0x" << LAST_TRAIL << std::dec << "; 0 for none.\n"
      << "constexpr char16_t DOUBLE_BYTES[60][" << LAST_TRAIL - FIRST_TRAIL + 1 << "] = {";
  for (unsigned lead = 0x80; lead < 0x100; ++lead) {
    if (!isLeadByte(lead)) {
      continue;
    }
    out << "\n    {";
    for (unsigned trail = 0; trail < 0x100; ++trail) {
      Decoded pair = decode(decoder, std::string{static_cast<char>(lead), static_cast<char>(trail)});
      unsigned code = lead << 8 | trail;
      if (pair.outcome != Outcome::CHARACTER && pair.outcome != Outcome::NO_CHARACTER) {
        return fail("two bytes decode otherwise than as one character or none", code);
      }
      if (pair.outcome == Outcome::CHARACTER && (trail < FIRST_TRAIL || trail > LAST_TRAIL)) {
        return fail("a trail byte outside 0x40-0xFC", code);
      }
      if (pair.outcome == Outcome::CHARACTER && (pair.character == 0 || pair.character > 0xFFFF)) {
        return fail("two bytes decode beyond U+FFFF", code);
      }
      if (trail >= FIRST_TRAIL && trail <= LAST_TRAIL) {
        out << (pair.outcome == Outcome::CHARACTER ? pair.character : 0)
            << (trail == LAST_TRAIL                ? ""
                : (trail - FIRST_TRAIL) % 16 == 15 ? ",\n     "
                                                   : ", ");
      }
    }
    out << "},";
  }
  out << "\n};\n\n";
  std::vector<std::pair<unsigned, unsigned>> encoded;
  std::vector<char32_t> dropped;
  for (char32_t character = 0x80; character <= 0x10FFFF; ++character) {
    std::optional<std::string> written = encode(encoder, character);
    if (!written) {
      continue;
    }
    const std::string& bytes = *written;
    if (bytes.empty()) {
      if (!dropped.empty() && dropped.back() + 1 != character) {
        return fail("the characters dropped are not one range", character);
      }
      dropped.push_back(character);
      continue;
    }
    if (bytes == "?" || bytes.size() > 2 || character > 0xFFFF ||
        (bytes.size() == 2 && !isLeadByte(static_cast<unsigned char>(bytes[0])))) {
      return fail("a character encodes otherwise than as one byte or a lead and a trail byte", character);
    }
    unsigned value = static_cast<unsigned char>(bytes[0]);
    if (bytes.size() == 2) {
      value = value << 8 | static_cast<unsigned char>(bytes[1]);
    }
    encoded.emplace_back(character, value);
  }
  out << "// The bytes of each character from U+0080 that CP932 has, in the order of the characters: one\n"
         "// byte (below 0x100), or the lead byte times 0x100 plus the trail byte.\n"
         "constexpr Cp932Encoding ENCODINGS[] = {";
  for (std::size_t index = 0; index < encoded.size(); ++index) {
    out << (index % 8 == 0 ? "\n    " : " ") << "{" << encoded[index].first << ", " << encoded[index].second << "},";
  }
  out << "\n};\n\n";
  out << "// The characters the converter drops, writing nothing for them (the first is above the last\n"
         "// when there are none).\n"
      << "constexpr char32_t FIRST_DROPPED = " << (dropped.empty() ? 1 : dropped.front()) << ";\n"
      << "constexpr char32_t LAST_DROPPED = " << (dropped.empty() ? 0 : dropped.back()) << ";\n";
  iconv_close(decoder);
  iconv_close(encoder);
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cp932_table_generator OUTPUT\n");
    return 2;
  }
  std::ostringstream tables;
  if (!writeTables(tables)) {
    return 1;
  }
  std::ofstream(argv[1], std::ios::binary) << tables.str();
  return 0;
}
