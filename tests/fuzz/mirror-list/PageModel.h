#pragma once
// Plain models of what the program makes of a page or a settings file, written straight from
// the rules and sharing no code with the program: the line rules of the README and the field
// rules of the mirror-list parser. The fuzz targets compare the real code with them.

#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace model {

// Cuts lines by the README's rules, with a limit no input reaches: a line ends in LF, CR LF, CR
// or LF CR, a pair being two different line-end bytes (CR LF LF is a pair and then a line end of
// its own); the bytes after the last line end, when there are any, are a last line.
class Lines {
public:
  Lines(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

  std::optional<std::string> next() {
    if (m_position == m_size) {
      return std::nullopt;
    }
    std::string line;
    while (m_position < m_size) {
      int c = m_data[m_position++];
      if (c == '\r' || c == '\n') {
        int other = c == '\r' ? '\n' : '\r';
        if (m_position < m_size && m_data[m_position] == other) {
          ++m_position;
        }
        return line;
      }
      line.push_back(static_cast<char>(c));
    }
    return line;
  }

private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_position = 0;
};

struct Site {
  std::string name;
  std::string abbreviation;
  std::string address;
  bool operator==(const Site&) const = default;
};

// The first byte c at or after from, or npos; a negative start counts as 0.
inline std::size_t find(const std::string& line, char c, long from) {
  for (std::size_t index = from < 0 ? 0 : static_cast<std::size_t>(from); index < line.size(); ++index) {
    if (line[index] == c) {
      return index;
    }
  }
  return std::string::npos;
}

// What a field keeps of its bytes: a CP932 character (a lead byte 0x81-0x9F or 0xE0-0xFC with a
// trail byte 0x40-0x7E or 0x80-0xFC) stays whole; a control byte (below 0x20, 0x7F, 0x80-0x9F)
// and a lead byte without its trail byte each become '?'; any other byte stays. At most 255
// bytes, cut before the first character that does not fit.
inline std::string safe(const std::string& bytes) {
  auto lead = [](unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); };
  auto trail = [](unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); };
  std::vector<std::string> characters;
  for (std::size_t at = 0; at < bytes.size();) {
    auto b = static_cast<unsigned char>(bytes[at]);
    if (lead(b) && at + 1 < bytes.size() && trail(static_cast<unsigned char>(bytes[at + 1]))) {
      characters.push_back(bytes.substr(at, 2));
      at += 2;
    } else {
      bool replaced = b < 0x20 || b == 0x7F || (b >= 0x80 && b <= 0x9F) || lead(b);
      characters.push_back(replaced ? std::string("?") : bytes.substr(at, 1));
      at += 1;
    }
  }
  std::string field;
  for (const std::string& character : characters) {
    if (field.size() + character.size() > 255) {
      break;
    }
    field += character;
  }
  return field;
}

// The text after the first '>' at or after from up to the next '<' (from index 0 without such
// a '>'); a missing '<' lets the field run to the end of the line.
inline std::string cell(const std::string& line, long from) {
  std::size_t open = find(line, '>', from);
  long start = open == std::string::npos ? 0 : static_cast<long>(open) + 1;
  std::size_t close = find(line, '<', open == std::string::npos ? 0 : static_cast<long>(open));
  std::size_t end = close == std::string::npos ? line.size() : close;
  return safe(line.substr(static_cast<std::size_t>(start), end - static_cast<std::size_t>(start)));
}

inline std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c + 32);
    }
  }
  return text;
}

// The charset a text names: what follows the first "charset" that an '=' follows (blanks
// around it, one opening quote dropped), up to the first byte that is not a letter, digit, '-',
// '_', '.' or ':'; "" when none does.
inline std::string namedCharset(const std::string& text) {
  std::string low = lower(text);
  for (std::size_t at = low.find("charset"); at != std::string::npos; at = low.find("charset", at + 7)) {
    std::size_t i = at + 7;
    while (i < low.size() && (low[i] == ' ' || low[i] == '\t')) {
      ++i;
    }
    if (i >= low.size() || low[i] != '=') {
      continue;
    }
    ++i;
    while (i < low.size() && (low[i] == ' ' || low[i] == '\t')) {
      ++i;
    }
    if (i < low.size() && (low[i] == '"' || low[i] == '\'')) {
      ++i;
    }
    std::size_t end = i;
    while (end < low.size() && ((low[end] >= 'a' && low[end] <= 'z') || (low[end] >= '0' && low[end] <= '9') ||
                                low[end] == '-' || low[end] == '_' || low[end] == '.' || low[end] == ':')) {
      ++end;
    }
    return text.substr(i, end - i);
  }
  return "";
}

// The charset of a <meta> tag on a line: in the text from "<meta" to the next '>'.
inline std::string metaCharset(const std::string& line) {
  std::size_t meta = lower(line).find("<meta");
  if (meta == std::string::npos) {
    return "";
  }
  std::size_t end = line.find('>', meta);
  // The program looks at the first 4096 bytes of a tag only.
  std::string tag = line.substr(meta, end == std::string::npos ? std::string::npos : end - meta);
  return namedCharset(tag.substr(0, 4096));
}

// A line of a page in charset ("utf-8" or "euc-jp") in CP932: each byte sequence that is not a
// character of the set, and each character CP932 lacks, is one '?'. EUC-JP is read as the
// Microsoft variant, as CP932's own characters are written in it.
inline std::string toCp932(const std::string& line, const std::string& charset) {
  // Opened once: opening costs more than a line.
  static iconv_t utf8 = iconv_open("UTF-32LE", "UTF-8");
  static iconv_t eucJp = iconv_open("UTF-32LE", "EUC-JP-MS");
  static iconv_t encoder = iconv_open("CP932", "UTF-32LE");
  iconv_t decoder = charset == "euc-jp" ? eucJp : utf8;
  iconv(decoder, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  char* in = const_cast<char*>(line.data());
  std::size_t left = line.size();
  while (left > 0) {
    char32_t character = 0;
    char* to = reinterpret_cast<char*>(&character);
    std::size_t room = sizeof character;
    std::size_t status = iconv(decoder, &in, &left, &to, &room);
    if (room == sizeof character) {
      if (status == static_cast<std::size_t>(-1) && errno != E2BIG) {
        out.push_back('?');
        ++in;
        --left;
        iconv(decoder, nullptr, nullptr, nullptr, nullptr);
      }
      continue;
    }
    if (character < 0x80) {
      out.push_back(static_cast<char>(character));
      continue;
    }
    char bytes[8];
    char* from = reinterpret_cast<char*>(&character);
    std::size_t fromLeft = sizeof character;
    char* at = bytes;
    std::size_t atLeft = sizeof bytes;
    iconv(encoder, nullptr, nullptr, nullptr, nullptr);
    if (character == 0xFFFD || iconv(encoder, &from, &fromLeft, &at, &atLeft) == static_cast<std::size_t>(-1)) {
      out.push_back('?');
    } else {
      out.append(bytes, sizeof bytes - atLeft);
    }
  }
  return out;
}

// The mirrors of a page, in page order. A row needs its abbreviation line and the two lines
// after it; a page that ends before them yields no row for it. The page's charset is the one the
// header names (headerCharset), else the first one a <meta> line names before the first
// abbreviation line; a UTF-8 or EUC-JP page has every line converted into CP932 before its fields
// are cut, any other set (Shift_JIS, one unknown) none.
inline std::vector<Site> sites(const std::uint8_t* data, std::size_t size, const std::string& headerCharset = "") {
  static const std::string key = " <TD><NOBR>";
  std::vector<Site> result;
  Lines raw(data, size);
  std::string charset = headerCharset;
  bool rowsStarted = false;
  auto nextLine = [&]() -> std::optional<std::string> {
    std::optional<std::string> line = raw.next();
    if (!line) {
      return line;
    }
    bool keyLine = line->compare(0, key.size(), key) == 0;
    if (charset.empty() && !rowsStarted && !keyLine) {
      charset = metaCharset(*line);
    }
    rowsStarted = rowsStarted || keyLine;
    std::string low = lower(charset);
    if (low == "utf-8" || low == "utf8") {
      return toCp932(*line, "utf-8");
    }
    if (low == "euc-jp" || low == "eucjp" || low == "x-euc-jp") {
      return toCp932(*line, "euc-jp");
    }
    return line;
  };
  while (std::optional<std::string> line = nextLine()) {
    if (line->compare(0, key.size(), key) != 0) {
      continue;
    }
    std::size_t close = find(*line, '<', 12);
    Site site;
    site.abbreviation = safe(line->substr(11, (close == std::string::npos ? line->size() : close) - 11));
    std::optional<std::string> nameLine = nextLine();
    if (!nameLine) {
      break;
    }
    site.name = cell(*nameLine, 11);
    std::optional<std::string> addressLine = nextLine();
    if (!addressLine) {
      break;
    }
    site.address = cell(*addressLine, 30);
    result.push_back(site);
  }
  return result;
}

inline void check(bool condition) {
  if (!condition) {
    __builtin_trap();
  }
}

} // namespace model
