#include "io/LineReader.h"

#include <memory>

namespace tamsa {

namespace {

constexpr int CR = 13;
constexpr int LF = 10;

} // namespace

bool LineReader::fill() {
  int got = m_in->read(m_buffer, 0, BUFFER_SIZE);
  if (got == 0) {
    // A stream that had nothing for one transfer: one byte, waited for, or the end.
    int c = m_in->read();
    if (c < 0) {
      return false;
    }
    m_buffer[0] = static_cast<char>(c);
    got = 1;
  }
  if (got < 0) {
    return false;
  }
  m_position = 0;
  m_end = got;
  return true;
}

StringBuffer* LineReader::readLine(int maxLength) {
  auto line = std::make_unique<StringBuffer>(16);
  int i = 0;
  while (i < maxLength) {
    if (m_position == m_end && !fill()) {
      // The second byte of a pair read just before the end is no line of its own.
      return line->length() == 0 ? nullptr : line.release();
    }
    // The bytes before the next line end that fit the line's buffer go in at once; the byte that
    // does not fit goes in alone, so that the buffer grows as it does byte by byte.
    int run = m_position;
    const int room = line->capacity() - 1 - line->length();
    while (run < m_end && run - m_position < room && i + (run - m_position) < maxLength && m_buffer[run] != CR &&
           m_buffer[run] != LF) {
      ++run;
    }
    if (run > m_position) {
      line->insert(line->length(), m_buffer + m_position, run - m_position);
      i += run - m_position;
      m_last = static_cast<unsigned char>(m_buffer[run - 1]);
      m_position = run;
      continue;
    }
    int c = static_cast<unsigned char>(m_buffer[m_position++]);
    if (c != CR && c != LF) {
      line->insert(line->length(), static_cast<char>(c));
      m_last = c;
      ++i;
      continue;
    }
    if (m_last == c || (m_last != CR && m_last != LF)) {
      m_last = c;
      return line.release();
    }
    // The second byte of a CR LF or LF CR pair: counted as read, not stored. The pair is
    // complete, so a line-end byte after it ends a line of its own.
    m_last = 0;
    ++i;
  }
  return line.release();
}

} // namespace tamsa
