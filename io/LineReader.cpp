#include "io/LineReader.h"

#include <memory>

namespace tamsa {

namespace {

constexpr int CR = 13;
constexpr int LF = 10;

} // namespace

StringBuffer* LineReader::readLine(int maxLength) {
  auto line = std::make_unique<StringBuffer>(16);
  int i = 0;
  while (i < maxLength) {
    int c = m_in->read();
    if (c == -1) {
      // The second byte of a pair read just before the end is no line of its own.
      return line->length() == 0 ? nullptr : line.release();
    }
    if (c == CR || c == LF) {
      if (m_last == c || (m_last != CR && m_last != LF)) {
        m_last = c;
        return line.release();
      }
      // The second byte of a CR LF or LF CR pair: counted as read, not stored. The pair is
      // complete, so a line-end byte after it ends a line of its own.
      m_last = 0;
      ++i;
      continue;
    }
    line->insert(line->length(), static_cast<char>(c));
    m_last = c;
    ++i;
  }
  return line.release();
}

} // namespace tamsa
