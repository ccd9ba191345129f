#include "net/HttpResponseStream.h"

#include "lang/Allocator.h"
#include "lang/IOException.h"

#include <algorithm>

namespace tamsa {

namespace {

// Header lines longer than this cannot be the Content-Length line worth reading; they are skipped.
constexpr std::size_t LONGEST_HEADER_LINE = 256;
constexpr char LENGTH_FIELD[] = "content-length:";
// Bodies beyond this are not counted precisely; a declared length above it is not checked.
constexpr std::int64_t LONGEST_CHECKED_LENGTH = std::int64_t(1) << 50;

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

HttpResponseStream::HttpResponseStream(InputStream* source) : m_source(source) {}

void HttpResponseStream::close() { m_source->close(); }

int HttpResponseStream::readFully(char* buffer, int offset, int count) {
  int got = m_source->readFully(buffer, offset, count);
  if (got > 0)
    passed(buffer + offset, got);
  if (got < count)
    ended();
  return got;
}

int HttpResponseStream::readFully(char* bytes) { return readFully(bytes, 0, Allocator::sizeOf(bytes)); }

int HttpResponseStream::read() {
  int c = m_source->read();
  if (c < 0)
    return ended();
  char byte = static_cast<char>(c);
  passed(&byte, 1);
  return c;
}

int HttpResponseStream::available() { return m_source->available(); }

int HttpResponseStream::read(char* buffer, int offset, int count) {
  int got = m_source->read(buffer, offset, count);
  if (got < 0)
    return ended();
  passed(buffer + offset, got);
  return got;
}

int HttpResponseStream::read(char* bytes) { return read(bytes, 0, Allocator::sizeOf(bytes)); }

int HttpResponseStream::skip(int count) {
  char chunk[512];
  int skipped = 0;
  while (skipped < count) {
    int got = read(chunk, 0, std::min<int>(count - skipped, sizeof chunk));
    if (got < 0)
      return skipped > 0 ? skipped : -1;
    skipped += got;
  }
  return skipped;
}

void HttpResponseStream::passed(const char* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    if (!m_inHeader) {
      m_bodyLength += count - i;
      return;
    }
    char c = bytes[i];
    if (c == '\n') {
      headerLine();
    } else if (m_line.size() < LONGEST_HEADER_LINE) {
      m_line.push_back(c);
    } else {
      m_lineTooLong = true;
    }
  }
}

void HttpResponseStream::headerLine() {
  if (!m_line.empty() && m_line.back() == '\r')
    m_line.pop_back();
  if (m_line.empty() && !m_lineTooLong) {
    m_inHeader = false;
  } else if (!m_lineTooLong && m_line.size() > sizeof LENGTH_FIELD - 1) {
    bool named = true;
    for (std::size_t i = 0; i + 1 < sizeof LENGTH_FIELD && named; ++i)
      named = lowered(m_line[i]) == LENGTH_FIELD[i];
    std::size_t at = sizeof LENGTH_FIELD - 1;
    while (named && at < m_line.size() && (m_line[at] == ' ' || m_line[at] == '\t'))
      ++at;
    std::int64_t length = 0;
    bool digits = false;
    for (; named && at < m_line.size() && m_line[at] >= '0' && m_line[at] <= '9'; ++at) {
      length = length * 10 + (m_line[at] - '0');
      digits = true;
      if (length > LONGEST_CHECKED_LENGTH)
        named = false;
    }
    while (named && at < m_line.size() && (m_line[at] == ' ' || m_line[at] == '\t'))
      ++at;
    if (named && digits && at == m_line.size())
      m_declaredLength = length;
  }
  m_line.clear();
  m_lineTooLong = false;
}

int HttpResponseStream::ended() {
  if (!m_reported && m_declaredLength >= 0 && m_bodyLength < m_declaredLength) {
    m_reported = true;
    throw new IOException("response cut short");
  }
  return -1;
}

} // namespace tamsa
