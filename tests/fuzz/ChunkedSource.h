#pragma once

// A raw input stream over bytes held in memory that hands them out at most `chunk` bytes per read,
// so a fuzz target can drive a buffered reader through every way a page may arrive in pieces.

#include "io/RawInputStream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzz {

class ChunkedSource : public tamsa::RawInputStream {
public:
  ChunkedSource(const std::uint8_t* data, std::size_t size, int chunk) : m_data(data), m_size(size), m_chunk(chunk) {}

  void open() override {}
  int getMaxBufferSize() override { return 32768; }
  int getMinBufferSize() override { return 1; }
  int read(char* buffer, int offset, int count) override {
    std::size_t n = m_size - m_position;
    n = n < static_cast<std::size_t>(count) ? n : static_cast<std::size_t>(count);
    n = n < static_cast<std::size_t>(m_chunk) ? n : static_cast<std::size_t>(m_chunk);
    std::memcpy(buffer + offset, m_data + m_position, n);
    m_position += n;
    return static_cast<int>(n);
  }
  void close() override {}

private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_position = 0;
  int m_chunk;
};

} // namespace fuzz
