#pragma once
// The response of one HTTP exchange as its reader sees it: the connection's bytes passed through
// unchanged, with the header watched for a Content-Length. With one, the body ends after that many
// bytes: the reader meets the end there, without waiting for the server to close, and bytes past it
// are dropped. When the connection ends before the body has that many bytes, the read that meets
// the end raises HttpException ("response cut short"), so a page that a server stopped sending half
// way is a failure and not a shorter page. A response without a Content-Length ends where the
// connection ends, as HTTP/1.0 has it. A response with a status line (one that starts with "HTTP/")
// that has two Content-Length
// lines of different values, or a Transfer-Encoding line (this client asks in HTTP/1.0, which has
// none), raises HttpException ("unreadable response") when the reader reaches that line.
//
// readHead reads the status line and the header ahead of the reader, for a caller that must know
// the status (and a redirect's Location) before it reads the page; the bytes read ahead are still
// handed to the reader first, so the reader sees the same response either way. Does not own its
// source; used by one thread at a time.

#include "io/InputStream.h"
#include "lang/Object.h"

#include <cstdint>
#include <string>

namespace tamsa {

class HttpResponseStream : public Object, public InputStream {
public:
  explicit HttpResponseStream(InputStream* source);
  HttpResponseStream(const HttpResponseStream&) = delete;
  HttpResponseStream& operator=(const HttpResponseStream&) = delete;

  // Reads the status line and, when there is one, the header up to its empty line (or the end of
  // the connection, or 64 KiB). Once only, before the first read; failures of the source pass on.
  void readHead();
  // After readHead: the status code of a status line "HTTP/<digits>.<digits> <3 digits>[ <text>]",
  // or -1 when the response does not start with one.
  int getStatus() const { return m_status; }
  // The status line as sent, without its line end; empty without one.
  const std::string& getStatusLine() const { return m_statusLine; }
  // The value of the last Location header line, blanks around it removed; null when there is none.
  const std::string* getLocation() const { return m_hasLocation ? &m_location : nullptr; }
  // Whether readHead stopped at its 64 KiB before the header's end, so that a Location after
  // that was never read.
  bool isHeadCut() const { return m_headCut; }
  // The value of the last Content-Type header line as sent (empty when there is none).
  const std::string& getContentType() const { return m_contentType; }

  void close() override;
  int readFully(char* buffer, int offset, int count) override;
  int readFully(char* bytes) override;
  int read() override;
  int available() override;
  int read(char* buffer, int offset, int count) override;
  int read(char* bytes) override;
  int skip(int count) override;

private:
  int readSome(char* buffer, int count);
  int passed(const char* bytes, int count);
  void headerLine();
  std::int64_t bodyLeft() const;
  int ended();

  InputStream* m_source;
  std::string m_ahead;
  std::size_t m_aheadPosition = 0;
  bool m_headRead = false;
  int m_status = -1;
  std::string m_statusLine;
  std::string m_location;
  bool m_hasLocation = false;
  bool m_headCut = false;
  std::string m_contentType;

  bool m_inHeader = true;
  std::string m_line;
  bool m_lineTooLong = false;
  int m_headerLines = 0;
  bool m_hasStatusLine = false;
  std::int64_t m_declaredLength = -1;
  std::int64_t m_bodyLength = 0;
  bool m_reported = false;
};

} // namespace tamsa
