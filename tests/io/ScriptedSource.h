#pragma once
// A raw source that hands out given chunks, one per read (cut to the count asked), counting the
// calls; it can refuse to open, or raise an IOException once a given number of bytes is out.

#include "io/RawInputStream.h"
#include "lang/IOException.h"

#include <string>
#include <vector>

class ScriptedSource : public tamsa::RawInputStream {
public:
  explicit ScriptedSource(std::vector<std::string> chunks) : m_chunks(std::move(chunks)) {}

  // Raise after this many bytes have been handed out.
  void failAfter(int bytes) { m_failAfter = bytes; }
  void failToOpen() { m_failToOpen = true; }
  void bufferLimits(int minimum, int maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
  }

  void open() override {
    if (m_failToOpen) {
      throw new tamsa::IOException("can't open");
    }
    ++opens;
  }
  int getMaxBufferSize() override { return m_maximum; }
  int getMinBufferSize() override { return m_minimum; }
  int read(char* buffer, int offset, int count) override {
    ++reads;
    if (m_failAfter >= 0 && m_handedOut >= m_failAfter) {
      throw new tamsa::IOException("broken");
    }
    if (m_next >= m_chunks.size()) {
      return 0;
    }
    std::string& chunk = m_chunks[m_next];
    int n = static_cast<int>(chunk.size()) < count ? static_cast<int>(chunk.size()) : count;
    if (m_failAfter >= 0 && m_handedOut + n > m_failAfter) {
      n = m_failAfter - m_handedOut;
    }
    chunk.copy(buffer + offset, n);
    chunk.erase(0, n);
    if (chunk.empty()) {
      ++m_next;
    }
    m_handedOut += n;
    requested.push_back(count);
    return n;
  }
  void close() override { ++closes; }

  int opens = 0;
  int closes = 0;
  int reads = 0;
  std::vector<int> requested;

private:
  std::vector<std::string> m_chunks;
  size_t m_next = 0;
  int m_handedOut = 0;
  int m_failAfter = -1;
  bool m_failToOpen = false;
  int m_minimum = 1;
  int m_maximum = 32768;
};
