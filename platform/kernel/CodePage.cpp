#include "platform/kernel/CodePage.h"

#include "platform/kernel/Cp932Table.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <iconv.h>

namespace platform {

namespace {

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// The code points of another character set's text as 32-bit little-endian units: UTF-32LE, which
// refuses what is no character (a surrogate or a value above U+10FFFF, which a page's bad UTF-8 can
// spell), so that such bytes become U+FFFD as every other undecodable byte does. (UCS-4LE, which
// the C library converts without loading a module, lets them through.)
constexpr const char* CODE_POINTS = "UTF-32LE";

// An iconv descriptor for the character sets other than CP932: descriptors keep shift state and
// may not be shared between threads, and opening one per call would cost more than most
// conversions.
class Converter {
public:
  Converter(const char* to, const char* from) : m_descriptor(iconv_open(to, from)) {}
  ~Converter() {
    if (valid()) {
      iconv_close(m_descriptor);
    }
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool valid() const { return m_descriptor != reinterpret_cast<iconv_t>(-1); }
  void reset() { iconv(m_descriptor, nullptr, nullptr, nullptr, nullptr); }
  size_t convert(char** in, size_t* inLeft, char** out, size_t* outLeft) {
    return iconv(m_descriptor, in, inLeft, out, outLeft);
  }

private:
  iconv_t m_descriptor;
};

// Appends CP932's bytes for a character that is no ASCII, '?' where CP932 has none, and nothing for
// one the C library's converter drops.
void appendCp932(std::string& out, char32_t character) {
  if (Cp932Table::dropped(character)) {
    return;
  }
  std::uint16_t bytes = character == REPLACEMENT_CHARACTER ? 0 : Cp932Table::encode(character);
  if (bytes == 0) {
    out.push_back('?');
  } else if (bytes < 0x100) {
    out.push_back(static_cast<char>(bytes));
  } else {
    out.push_back(static_cast<char>(bytes >> 8));
    out.push_back(static_cast<char>(bytes & 0xFF));
  }
}

// Decodes a run of CP932 bytes as one call of the C library's converter over the same bytes does:
// a byte that starts no character there (a lead byte before a byte that makes no character with
// it, or at the run's end) is U+FFFD, and decoding resumes at the next byte.
void appendCp932Run(std::u32string& out, std::string_view run) {
  for (std::size_t at = 0; at < run.size();) {
    unsigned char byte = static_cast<unsigned char>(run[at]);
    char32_t character = 0;
    if (byte < 0x80) {
      out.push_back(byte); // the trail byte of a lead byte before it that made no character
      ++at;
      continue;
    }
    if (!CodePage::isLeadByte(byte)) {
      character = Cp932Table::single(byte);
    } else if (at + 1 < run.size()) {
      character = Cp932Table::pair(byte, static_cast<unsigned char>(run[at + 1]));
    }
    if (character == 0) {
      out.push_back(REPLACEMENT_CHARACTER);
      ++at;
    } else {
      out.push_back(character);
      at += CodePage::isLeadByte(byte) ? 2 : 1;
    }
  }
}

// Decodes one UTF-8 sequence at text[index]; a malformed one yields U+FFFD and consumes one byte.
char32_t decodeUtf8(std::string_view text, size_t& index) {
  unsigned char lead = static_cast<unsigned char>(text[index]);
  int extra;
  char32_t value;
  char32_t minimum;
  if (lead < 0x80) {
    ++index;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1;
    value = lead & 0x1F;
    minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    ++index;
    return REPLACEMENT_CHARACTER;
  }
  if (index + extra >= text.size()) {
    ++index;
    return REPLACEMENT_CHARACTER;
  }
  for (int i = 1; i <= extra; ++i) {
    unsigned char trail = static_cast<unsigned char>(text[index + i]);
    if ((trail & 0xC0) != 0x80) {
      ++index;
      return REPLACEMENT_CHARACTER;
    }
    value = (value << 6) | (trail & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++index;
    return REPLACEMENT_CHARACTER;
  }
  index += extra + 1;
  return value;
}

// Decodes bytes with an open converter into code points; a byte that starts no character is U+FFFD.
std::u32string decodeWith(Converter& converter, std::string_view bytes) {
  std::u32string result;
  converter.reset();
  result.reserve(bytes.size());
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char32_t buffer[256];
    char* out = reinterpret_cast<char*>(buffer);
    size_t outLeft = sizeof buffer;
    size_t status = converter.convert(&in, &inLeft, &out, &outLeft);
    size_t produced = (sizeof buffer - outLeft) / sizeof(char32_t);
    result.append(buffer, produced);
    if (status == static_cast<size_t>(-1)) {
      if (errno == E2BIG) {
        continue;
      }
      // EILSEQ (no such character) or EINVAL (a lead byte cut off at the end): one byte is lost.
      result.push_back(REPLACEMENT_CHARACTER);
      ++in;
      --inLeft;
      converter.reset();
    }
  }
  return result;
}

// Encodes code points with an open converter, one at a time, so that a character
// the target lacks becomes '?' and the rest go on.
std::string encodeWith(Converter& converter, std::u32string_view text) {
  std::string result;
  result.reserve(text.size());
  for (char32_t codePoint : text) {
    if (codePoint < 0x80) {
      result.push_back(static_cast<char>(codePoint));
      continue;
    }
    converter.reset();
    char32_t input = codePoint;
    char* in = reinterpret_cast<char*>(&input);
    size_t inLeft = sizeof input;
    char output[16];
    char* out = output;
    size_t outLeft = sizeof output;
    if (codePoint == REPLACEMENT_CHARACTER ||
        converter.convert(&in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1)) {
      result.push_back('?');
      continue;
    }
    // A stateful target (ISO-2022-JP) returns to its initial state after each character.
    converter.convert(nullptr, nullptr, &out, &outLeft);
    result.append(output, sizeof output - outLeft);
  }
  return result;
}

} // namespace

std::u32string CodePage::toUtf32(std::string_view cp932) {
  // The runs of characters that are no ASCII are decoded as the C library's converter decodes
  // each of them when given it alone. A run ends at a character boundary (a lead byte takes its
  // trail byte along, which may look like ASCII).
  std::u32string result;
  result.reserve(cp932.size());
  std::size_t at = 0;
  while (at < cp932.size()) {
    unsigned char byte = static_cast<unsigned char>(cp932[at]);
    if (byte < 0x80) {
      result.push_back(byte);
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < cp932.size() && static_cast<unsigned char>(cp932[end]) >= 0x80) {
      end += isLeadByte(static_cast<unsigned char>(cp932[end])) ? 2 : 1;
    }
    end = std::min(end, cp932.size());
    appendCp932Run(result, cp932.substr(at, end - at));
    at = end;
  }
  return result;
}

std::string CodePage::iconvName(const char* charset) {
  std::string name = charset != nullptr ? charset : "";
  std::string folded;
  for (char c : name) {
    if (c != '-' && c != '_') {
      folded.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
    }
  }
  return folded == "EUCJP" ? "EUC-JP-MS" : name;
}

bool CodePage::isKnown(const char* charset) {
  // CP932's side is the tables', and UTF-8 is written from them directly; any other set is
  // iconv's, to and from code points.
  std::string name = iconvName(charset);
  if (name == "UTF-8") {
    return true;
  }
  iconv_t descriptor = iconv_open(name.c_str(), CODE_POINTS);
  if (descriptor == reinterpret_cast<iconv_t>(-1)) {
    return false;
  }
  iconv_close(descriptor);
  return true;
}

std::u32string CodePage::decode(std::string_view bytes, const char* charset) {
  Converter converter(CODE_POINTS, iconvName(charset).c_str());
  return converter.valid() ? decodeWith(converter, bytes) : std::u32string();
}

std::string CodePage::encode(std::u32string_view text, const char* charset) {
  Converter converter(iconvName(charset).c_str(), CODE_POINTS);
  if (!converter.valid()) {
    return std::string(text.size(), '?');
  }
  return encodeWith(converter, text);
}

std::string CodePage::toCp932(std::string_view bytes, const char* charset) {
  // A page converts line by line: the thread keeps one decoder per set, as opening one costs more
  // than converting a line.
  thread_local std::map<std::string, std::unique_ptr<Converter>> decoders;
  std::unique_ptr<Converter>& cached = decoders[iconvName(charset)];
  if (!cached) {
    cached = std::make_unique<Converter>(CODE_POINTS, iconvName(charset).c_str());
  }
  Converter& decoder = *cached;
  decoder.reset();
  if (!decoder.valid()) {
    return std::string(bytes.size(), '?');
  }
  std::string result;
  result.reserve(bytes.size());
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char32_t buffer[4096];
    char* out = reinterpret_cast<char*>(buffer);
    size_t outLeft = sizeof buffer;
    size_t status = decoder.convert(&in, &inLeft, &out, &outLeft);
    size_t produced = (sizeof buffer - outLeft) / sizeof(char32_t);
    for (size_t i = 0; i < produced; ++i) {
      if (buffer[i] < 0x80) {
        result.push_back(static_cast<char>(buffer[i]));
      } else {
        appendCp932(result, buffer[i]);
      }
    }
    if (status == static_cast<size_t>(-1) && errno != E2BIG) {
      // EILSEQ (no character of the set) or EINVAL (a sequence cut off at the end): one byte is lost.
      result.push_back('?');
      ++in;
      --inLeft;
      decoder.reset();
    }
  }
  return result;
}

void CodePage::appendUtf8(std::string& out, char32_t codePoint) {
  if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    codePoint = REPLACEMENT_CHARACTER;
  }
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

std::string CodePage::toUtf8(std::string_view cp932) {
  std::string result;
  bool ascii = true;
  for (char byte : cp932) {
    if (static_cast<unsigned char>(byte) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    return std::string(cp932);
  }
  for (char32_t codePoint : toUtf32(cp932)) {
    appendUtf8(result, codePoint);
  }
  return result;
}

std::u32string CodePage::utf8ToUtf32(std::string_view utf8) {
  std::u32string result;
  result.reserve(utf8.size());
  size_t index = 0;
  while (index < utf8.size()) {
    result.push_back(decodeUtf8(utf8, index));
  }
  return result;
}

std::string CodePage::fromUtf8(std::string_view utf8) {
  std::string result;
  result.reserve(utf8.size());
  size_t index = 0;
  while (index < utf8.size()) {
    char32_t codePoint = decodeUtf8(utf8, index);
    if (codePoint < 0x80) {
      result.push_back(static_cast<char>(codePoint));
      continue;
    }
    appendCp932(result, codePoint);
  }
  return result;
}

} // namespace platform
