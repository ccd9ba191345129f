#pragma once
// An InputStream over a RawInputStream with a byte buffer in front of it. Made from an unopened
// source, which it opens; it neither closes nor deletes the source when destroyed, only releases
// its buffer. After close every read reports the end without touching the source.

#include "io/InputStream.h"
#include "io/RawInputStream.h"
#include "lang/Object.h"

namespace tamsa {

class BufferedInputStream : public Object, public InputStream {
public:
  // Opens source (its exception leaves the constructor, with nothing allocated), then makes a
  // buffer of requestedSize bounded by the source's largest and smallest buffer sizes.
  BufferedInputStream(RawInputStream* source, int requestedSize);
  BufferedInputStream(const BufferedInputStream&) = delete;
  BufferedInputStream& operator=(const BufferedInputStream&) = delete;
  ~BufferedInputStream() override;

  void close() override;
  int readFully(char* buffer, int offset, int count) override;
  int readFully(char* bytes) override;
  int read() override;
  int available() override;
  int read(char* buffer, int offset, int count) override;
  int read(char* bytes) override;
  int skip(int count) override;

  int getBufferSize() const;

private:
  bool refill();

  RawInputStream* m_source;
  char* m_buffer;
  int m_filled = 0;
  int m_pos = 0;
  bool m_eof = false;
};

} // namespace tamsa
