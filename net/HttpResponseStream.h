#pragma once
// The response of one HTTP exchange as its reader sees it: the connection's bytes passed through
// unchanged, with the header watched for a Content-Length. When the connection ends before the body
// has that many bytes, the read that meets the end raises IOException ("response cut short"), so a
// page that a server stopped sending half way is a failure and not a shorter page. A response
// without a Content-Length ends where the connection ends, as HTTP/1.0 has it. Does not own its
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

  void close() override;
  int readFully(char* buffer, int offset, int count) override;
  int readFully(char* bytes) override;
  int read() override;
  int available() override;
  int read(char* buffer, int offset, int count) override;
  int read(char* bytes) override;
  int skip(int count) override;

private:
  void passed(const char* bytes, int count);
  void headerLine();
  int ended();

  InputStream* m_source;
  bool m_inHeader = true;
  std::string m_line;
  bool m_lineTooLong = false;
  std::int64_t m_declaredLength = -1;
  std::int64_t m_bodyLength = 0;
  bool m_reported = false;
};

} // namespace tamsa
