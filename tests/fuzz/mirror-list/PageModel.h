#pragma once
// Plain models of what the program makes of a page or a settings file, written straight from
// the rules and sharing no code with the program: the line rules of the README and the field
// rules of the mirror-list parser. The fuzz targets compare the real code with them.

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

// The mirrors of a page, in page order. A row needs its abbreviation line and the two lines
// after it; a page that ends before them yields no row for it.
inline std::vector<Site> sites(const std::uint8_t* data, std::size_t size) {
  static const std::string key = " <TD><NOBR>";
  std::vector<Site> result;
  Lines lines(data, size);
  while (std::optional<std::string> line = lines.next()) {
    if (line->compare(0, key.size(), key) != 0) {
      continue;
    }
    std::size_t close = find(*line, '<', 12);
    Site site;
    site.abbreviation = safe(line->substr(11, (close == std::string::npos ? line->size() : close) - 11));
    std::optional<std::string> nameLine = lines.next();
    if (!nameLine) {
      break;
    }
    site.name = cell(*nameLine, 11);
    std::optional<std::string> addressLine = lines.next();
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
