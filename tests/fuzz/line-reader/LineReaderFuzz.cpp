// The line reader over arbitrary bytes and any maxLength, through a BufferedInputStream of any
// size over a source that hands the bytes out in chunks of any size. Every line must equal the
// one a plain model of the README's line rules cuts from the same bytes.
//
// Input: 4 bytes maxLength (little-endian, any value), 1 byte buffer size, 1 byte chunk size,
// then the stream's bytes.

#include "io/BufferedInputStream.h"
#include "io/LineReader.h"
#include "tests/fuzz/ChunkedSource.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// The line rules as the README gives them for the settings file, applied to the whole input at
// once: a line ends in LF, CR LF, CR or LF CR, a pair being two different line-end bytes (so CR LF
// LF is a pair and then a line end of its own), and the bytes after the last line end, when there
// are any, are a last line. The limit then cuts what one call may take: at most maxLength bytes,
// a longer line coming back in pieces; the line end after a piece cut at the limit is met by the
// next call, as an empty line; the second byte of a pair is taken by the call after the one its
// first byte ended, and counts against that call's limit.
class LineModel {
public:
  LineModel(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {
    for (std::size_t at = 0; at < size;) {
      bool lineEnd = data[at] == '\r' || data[at] == '\n';
      bool pair =
          lineEnd && at + 1 < size && (data[at + 1] == '\r' || data[at + 1] == '\n') && data[at + 1] != data[at];
      m_lineEnd.push_back(lineEnd ? (pair ? 2 : 1) : 0);
      if (pair) {
        m_lineEnd.push_back(0);
      }
      at += pair ? 2 : 1;
    }
  }

  std::optional<std::string> next(long long maxLength) {
    std::string line;
    long long taken = 0;
    while (taken < maxLength) {
      if (m_secondOfPair) {
        m_secondOfPair = false;
        ++m_position;
        ++taken;
        continue;
      }
      if (m_position == m_size) {
        if (line.empty()) {
          return std::nullopt;
        }
        return line;
      }
      if (m_lineEnd[m_position] != 0) {
        m_secondOfPair = m_lineEnd[m_position] == 2;
        ++m_position;
        return line;
      }
      line.push_back(static_cast<char>(m_data[m_position++]));
      ++taken;
    }
    return line;
  }

private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  // For each byte: 1 or 2 where a line end of that many bytes starts, else 0.
  std::vector<int> m_lineEnd;
  std::size_t m_position = 0;
  bool m_secondOfPair = false;
};

void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) {
    return 0;
  }
  std::int32_t maxLength;
  std::memcpy(&maxLength, data, 4);
  int bufferSize = data[4] == 0 ? 4096 : data[4];
  int chunk = data[5] == 0 ? 32768 : data[5];
  data += 6;
  size -= 6;

  fuzz::ChunkedSource source(data, size, chunk);
  tamsa::BufferedInputStream stream(&source, bufferSize);
  tamsa::LineReader reader(&stream);
  LineModel model(data, size);
  // Each call takes at least one byte while maxLength is positive; otherwise every call returns
  // an empty line at once, so a few calls show it.
  std::size_t calls = maxLength > 0 ? size + 2 : 4;
  for (std::size_t call = 0; call < calls; ++call) {
    std::unique_ptr<tamsa::StringBuffer> line(reader.readLine(maxLength));
    std::optional<std::string> expected = model.next(maxLength);
    check(static_cast<bool>(line) == expected.has_value());
    if (!line) {
      break;
    }
    check(line->length() == static_cast<int>(expected->size()));
    check(std::memcmp(line->getBytes(), expected->data(), expected->size()) == 0);
    check(line->getBytes()[line->length()] == '\0');
    check(line->capacity() >= line->length() + 1);
  }
  return 0;
}
