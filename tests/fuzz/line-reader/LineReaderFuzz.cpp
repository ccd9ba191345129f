// The line reader over arbitrary bytes and any maxLength, through a BufferedInputStream of any
// size over a source that hands the bytes out in chunks of any size. Every line must equal the
// one a plain model of the line rules cuts from the same bytes.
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

namespace {

// The line rules, over the whole input at once.
class LineModel {
public:
  LineModel(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

  std::optional<std::string> next(long long maxLength) {
    std::string line;
    long long taken = 0;
    while (taken < maxLength) {
      if (m_position == m_size) {
        if (taken == 0) {
          return std::nullopt;
        }
        return line;
      }
      int c = m_data[m_position++];
      bool lineEnd = c == '\r' || c == '\n';
      bool lastWasLineEnd = m_last == '\r' || m_last == '\n';
      if (lineEnd && (!lastWasLineEnd || c == m_last)) {
        m_last = c;
        return line;
      }
      if (!lineEnd) {
        line.push_back(static_cast<char>(c));
        m_last = c;
      }
      ++taken;
    }
    return line;
  }

private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_position = 0;
  int m_last = 0;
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
