/*
 * Passes a response through to its reader while watching the header, so that the body ends at its
 * declared length. The caller's reads all go through readSome, which serves the bytes in m_ahead
 * first and the source after them, then hands each chunk to passed. That collects header lines for
 * headerLine until the empty one and counts body bytes from there on. readHead parses the head
 * separately and leaves this scan's state alone, so bytes read ahead are scanned again when
 * delivered. bodyLeft limits each request, and ended decides whether the source's end is normal or
 * an error.
 */
#include "net/HttpResponseStream.h"

#include "lang/Allocator.h"
#include "net/HttpException.h"
#include "lang/Messages.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace tamsa {

namespace {

// Header lines longer than this cannot be the Content-Length line worth reading; they are skipped.
constexpr std::size_t LONGEST_HEADER_LINE = 256;
// Field names are in lower case because startsWithName lowers only the line's side. The colon
// belongs to the name, so a longer field name that begins alike does not match.
constexpr char LENGTH_FIELD[] = "content-length:";
constexpr char LOCATION_FIELD[] = "location:";
constexpr char TRANSFER_ENCODING_FIELD[] = "transfer-encoding:";
constexpr char CONTENT_TYPE_FIELD[] = "content-type:";
// Bodies beyond this are not counted precisely; a declared length above it is not checked.
constexpr std::int64_t LONGEST_CHECKED_LENGTH = std::int64_t(1) << 50;
// How much readHead reads ahead at most: a status line, and a whole header.
constexpr std::size_t LONGEST_STATUS_LINE = 1024;
constexpr std::size_t LONGEST_HEAD = 64 * 1024;

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool startsWithName(const std::string& line, const char* name, std::size_t length) {
  if (line.size() < length) {
    return false;
  }
  for (std::size_t i = 0; i < length; ++i) {
    if (lowered(line[i]) != name[i]) {
      return false;
    }
  }
  return true;
}

// The code of "HTTP/<digits>.<digits> <three digits>", followed by the end or a blank; else -1.
int statusOf(const std::string& line) {
  // compare stops at the end of a shorter line, so a line of under five characters simply differs.
  if (line.compare(0, 5, "HTTP/") != 0) {
    return -1;
  }
  std::size_t at = 5;
  // Moves at past a run of digits and tells whether there was at least one.
  auto digits = [&] {
    std::size_t start = at;
    while (at < line.size() && isDigit(line[at])) {
      ++at;
    }
    return at > start;
  };
  // Each part runs only if the one before it held, and at++ steps over the dot and the blank. In
  // "HTTP/1.1 200 OK", at goes from 5 to 9, the first digit of the code.
  if (!digits() || at >= line.size() || line[at++] != '.' || !digits() || at >= line.size() || line[at++] != ' ') {
    return -1;
  }
  if (line.size() < at + 3 || !isDigit(line[at]) || !isDigit(line[at + 1]) || !isDigit(line[at + 2])) {
    return -1;
  }
  if (line.size() > at + 3 && !isBlank(line[at + 3])) {
    return -1;
  }
  return (line[at] - '0') * 100 + (line[at + 1] - '0') * 10 + (line[at + 2] - '0');
}

// Drops one CR at most, so lines ended by a bare LF are read as well.
std::string withoutLineEnd(const std::string& text, std::size_t begin, std::size_t end) {
  if (end > begin && text[end - 1] == '\r') {
    --end;
  }
  return text.substr(begin, end - begin);
}

} // namespace

HttpResponseStream::HttpResponseStream(InputStream* source) : m_source(source) {}

void HttpResponseStream::readHead() {
  if (m_headRead) {
    return;
  }
  // Set before anything is read, so a call that follows a failed one returns at once too.
  m_headRead = true;
  // The status line first: if the response does not start with one, it has no header either and
  // is all page.
  while (m_ahead.size() < LONGEST_STATUS_LINE && (m_ahead.empty() || m_ahead.back() != '\n')) {
    // Single bytes let the loop stop right at the LF, with nothing after it taken from the source.
    int c = m_source->read();
    if (c < 0) {
      break;
    }
    m_ahead.push_back(static_cast<char>(c));
  }
  // No bytes, or 1024 without an LF, leave the status at -1. A shorter text ended by the
  // connection is still tried as a status line.
  if (m_ahead.empty() || (m_ahead.back() != '\n' && m_ahead.size() >= LONGEST_STATUS_LINE)) {
    return;
  }
  std::size_t lineEnd = m_ahead.back() == '\n' ? m_ahead.size() - 1 : m_ahead.size();
  std::string first = withoutLineEnd(m_ahead, 0, lineEnd);
  m_status = statusOf(first);
  if (m_status < 0) {
    return;
  }
  m_statusLine = first;
  std::size_t lineStart = m_ahead.size();
  for (;;) {
    // The bytes read so far stay in m_ahead and still reach the reader; only this parse stops.
    if (m_ahead.size() >= LONGEST_HEAD) {
      m_headCut = true;
      break;
    }
    int c = m_source->read();
    if (c < 0) {
      break;
    }
    m_ahead.push_back(static_cast<char>(c));
    if (c != '\n') {
      continue;
    }
    // The LF just stored is left out. A last line that the connection's end cuts off before its LF
    // never gets here.
    std::string line = withoutLineEnd(m_ahead, lineStart, m_ahead.size() - 1);
    lineStart = m_ahead.size();
    if (line.empty()) {
      break;
    }
    if (startsWithName(line, LOCATION_FIELD, sizeof LOCATION_FIELD - 1)) {
      std::size_t begin = sizeof LOCATION_FIELD - 1;
      std::size_t end = line.size();
      while (begin < end && isBlank(line[begin])) {
        ++begin;
      }
      while (end > begin && isBlank(line[end - 1])) {
        --end;
      }
      m_location = line.substr(begin, end - begin);
      m_hasLocation = true;
    }
    if (startsWithName(line, CONTENT_TYPE_FIELD, sizeof CONTENT_TYPE_FIELD - 1)) {
      // Blanks stay, unlike in the location: "Content-Type: text/html" gives " text/html".
      m_contentType = line.substr(sizeof CONTENT_TYPE_FIELD - 1);
    }
  }
}

void HttpResponseStream::close() { m_source->close(); }

// Repeats short reads until count is reached or the end is met. Gives the bytes obtained, and -1
// only when the end came before the first of them.
int HttpResponseStream::readFully(char* buffer, int offset, int count) {
  int obtained = 0;
  while (obtained < count) {
    int got = readSome(buffer + offset + obtained, count - obtained);
    if (got < 0) {
      break;
    }
    obtained += got;
  }
  return obtained > 0 || count <= 0 ? obtained : -1;
}

int HttpResponseStream::readFully(char* bytes) { return readFully(bytes, 0, Allocator::sizeOf(bytes)); }

int HttpResponseStream::read() {
  char byte = 0;
  // Through unsigned char, a 0xFF byte comes back as 255 and not as -1, the end mark.
  return readSome(&byte, 1) == 1 ? static_cast<unsigned char>(byte) : -1;
}

int HttpResponseStream::available() {
  if (m_aheadPosition < m_ahead.size()) {
    return static_cast<int>(m_ahead.size() - m_aheadPosition);
  }
  // In the header, or without a declared length, bodyLeft is the largest 64-bit value, so the
  // source's own number stands.
  return static_cast<int>(std::min<std::int64_t>(m_source->available(), bodyLeft()));
}

int HttpResponseStream::read(char* buffer, int offset, int count) { return readSome(buffer + offset, count); }

int HttpResponseStream::read(char* bytes) { return read(bytes, 0, Allocator::sizeOf(bytes)); }

// Skipped bytes are really read, so they are scanned and counted like delivered ones.
int HttpResponseStream::skip(int count) {
  char chunk[512];
  int skipped = 0;
  while (skipped < count) {
    int got = read(chunk, 0, std::min<int>(count - skipped, sizeof chunk));
    if (got < 0) {
      return skipped > 0 ? skipped : -1;
    }
    skipped += got;
  }
  return skipped;
}

int HttpResponseStream::readSome(char* buffer, int count) {
  if (count <= 0) {
    return 0;
  }
  // A finished body gives the end here without touching the source, which might otherwise wait for
  // the server.
  std::int64_t left = bodyLeft();
  if (left == 0) {
    return -1;
  }
  int wanted = static_cast<int>(std::min<std::int64_t>(count, left));
  int got;
  // One call takes from m_ahead or from the source, never both, so it may give fewer bytes than
  // wanted.
  if (m_aheadPosition < m_ahead.size()) {
    got = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(wanted), m_ahead.size() - m_aheadPosition));
    std::memcpy(buffer, m_ahead.data() + m_aheadPosition, static_cast<std::size_t>(got));
    m_aheadPosition += static_cast<std::size_t>(got);
  } else {
    got = m_source->read(buffer, 0, wanted);
    if (got < 0) {
      return ended();
    }
  }
  return passed(buffer, got);
}

// The length binds the body only, so it must not limit reads while header bytes are still passing.
std::int64_t HttpResponseStream::bodyLeft() const {
  if (m_inHeader || m_declaredLength < 0) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return m_declaredLength - m_bodyLength;
}

// Gives how many of the bytes the reader may have. If the header ends after 40 bytes of a 100-byte
// chunk and the declared length is 10, that is 50.
int HttpResponseStream::passed(const char* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    if (!m_inHeader) {
      // The rest of the chunk is body, up to its declared end; what lies past it is dropped.
      std::int64_t body = std::min<std::int64_t>(count - i, bodyLeft());
      m_bodyLength += body;
      return i + static_cast<int>(body);
    }
    char c = bytes[i];
    if (c == '\n') {
      headerLine();
    } else if (m_line.size() < LONGEST_HEADER_LINE) {
      m_line.push_back(c);
    } else {
      // The rest of the line is dropped, and the flag keeps headerLine from taking a length out of
      // a cut line.
      m_lineTooLong = true;
    }
  }
  return count;
}

void HttpResponseStream::headerLine() {
  if (!m_line.empty() && m_line.back() == '\r') {
    m_line.pop_back();
  }
  // True for the first line only; what it finds decides whether the strict framing checks apply to
  // the lines after it.
  if (m_headerLines++ == 0) {
    m_hasStatusLine = m_line.compare(0, 5, "HTTP/") == 0;
  }
  // The framing of an answer with a status line follows RFC 9112: this client sends HTTP/1.0, so a
  // Transfer-Encoding (a chunked body, say) is one it cannot read, and two different lengths leave
  // the page's end unknown. Either fails the fetch rather than giving a page cut at a guess.
  if (m_hasStatusLine && startsWithName(m_line, TRANSFER_ENCODING_FIELD, sizeof TRANSFER_ENCODING_FIELD - 1)) {
    throw new HttpException("unreadable response",
                            translated("the answer to an HTTP/1.0 request has a Transfer-Encoding line, which "
                                       "HTTP/1.0 has not, so its body cannot be read (RFC 9112)"));
  }
  if (m_line.empty() && !m_lineTooLong) {
    m_inHeader = false;
  } else if (!m_lineTooLong && m_line.size() > sizeof LENGTH_FIELD - 1) {
    bool named = startsWithName(m_line, LENGTH_FIELD, sizeof LENGTH_FIELD - 1);
    std::size_t at = sizeof LENGTH_FIELD - 1;
    while (named && at < m_line.size() && isBlank(m_line[at])) {
      ++at;
    }
    std::int64_t length = 0;
    bool digits = false;
    for (; named && at < m_line.size() && isDigit(m_line[at]); ++at) {
      length = length * 10 + (m_line[at] - '0');
      digits = true;
      // Tested after each digit, so length is at most 2^50 before it is multiplied and cannot
      // overflow. A larger value makes the line count for nothing.
      if (length > LONGEST_CHECKED_LENGTH) {
        named = false;
      }
    }
    while (named && at < m_line.size() && isBlank(m_line[at])) {
      ++at;
    }
    // The digits must fill the whole value: "12 " counts as 12, while "12, 12" or an empty value
    // is ignored.
    if (named && digits && at == m_line.size()) {
      // A repeated equal length is accepted. Without a status line, a later length replaces the
      // earlier one.
      if (m_hasStatusLine && m_declaredLength >= 0 && m_declaredLength != length) {
        throw new HttpException("unreadable response",
                                translated("the answer has two different Content-Length lines, %s and %s bytes, so "
                                           "where the page ends is not known (RFC 9112)",
                                           {std::to_string(m_declaredLength), std::to_string(length)}));
      }
      m_declaredLength = length;
    }
  }
  m_line.clear();
  m_lineTooLong = false;
}

int HttpResponseStream::ended() {
  // Thrown once; later reads at the end give -1. An end inside the header counts too if a length
  // above 0 was already read.
  if (!m_reported && m_declaredLength >= 0 && m_bodyLength < m_declaredLength) {
    m_reported = true;
    throw new HttpException("response cut short",
                            translated("the page ended after %s of the %s bytes its Content-Length declared",
                                       {std::to_string(m_bodyLength), std::to_string(m_declaredLength)}));
  }
  return -1;
}

} // namespace tamsa
