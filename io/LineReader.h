#pragma once
// Cuts an InputStream into lines that end in CR, LF, CR LF or LF CR (a pair only when its two
// bytes differ: CR LF LF is two line ends). The line-end bytes are not kept; every other byte is
// (a zero byte, Shift-JIS text). The reader neither closes nor deletes its stream. It takes the
// stream's bytes a transfer at a time, so once a line is read the bytes after it are the reader's:
// the stream is read through the reader only. Used by one thread.

#include "io/InputStream.h"
#include "lang/Object.h"
#include "lang/StringBuffer.h"

namespace tamsa {

class LineReader : public Object {
public:
  explicit LineReader(InputStream* in) : m_in(in) {}

  // The next line as a new StringBuffer owned by the caller, or null at the end of the stream.
  // A line longer than maxLength bytes comes back in pieces of maxLength. Exceptions of the
  // stream pass through, and the partial line is lost.
  StringBuffer* readLine(int maxLength);

private:
  static constexpr int BUFFER_SIZE = 4096;

  // The next transfer from the stream into the buffer; false at its end.
  bool fill();

  InputStream* m_in;
  char m_buffer[BUFFER_SIZE];
  int m_position = 0; // the next byte of the buffer to take
  int m_end = 0;      // past the last byte the buffer holds
  // The last byte stored in a line or that ended one, 0 once a pair is complete; a second
  // line-end byte of a pair is dropped by comparing with it.
  int m_last = 0;
};

} // namespace tamsa
