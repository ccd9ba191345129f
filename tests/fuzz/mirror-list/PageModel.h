#pragma once
// Plain models of what the program makes of a page or a settings file, written straight from
// the rules and sharing no code with the program: the line rules of the line reader and the
// field rules of the mirror-list parser. The fuzz targets compare the real code with them.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace model {

// Cuts lines the way the line reader does with a limit no input reaches: CR, LF, CR LF and
// LF CR end a line; the second byte of a pair is dropped but counts as read, so input that ends
// with a dropped byte still yields one more, empty line.
class Lines {
public:
  Lines(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

  std::optional<std::string> next() {
    std::string line;
    std::size_t taken = 0;
    for (;;) {
      if (m_position == m_size) {
        if (taken == 0) {
          return std::nullopt;
        }
        return line;
      }
      int c = m_data[m_position++];
      ++taken;
      if (c == '\r' || c == '\n') {
        if (m_last == c || (m_last != '\r' && m_last != '\n')) {
          m_last = c;
          return line;
        }
        continue;
      }
      line.push_back(static_cast<char>(c));
      m_last = c;
    }
  }

private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_position = 0;
  int m_last = 0;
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

// The text after the first '>' at or after from up to the next '<' (from index 0 without such
// a '>'); a missing '<' lets the field run to the end of the line.
inline std::string cell(const std::string& line, long from) {
  std::size_t open = find(line, '>', from);
  long start = open == std::string::npos ? 0 : static_cast<long>(open) + 1;
  std::size_t close = find(line, '<', open == std::string::npos ? 0 : static_cast<long>(open));
  std::size_t end = close == std::string::npos ? line.size() : close;
  return line.substr(static_cast<std::size_t>(start), end - static_cast<std::size_t>(start));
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
    site.abbreviation = line->substr(11, (close == std::string::npos ? line->size() : close) - 11);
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
