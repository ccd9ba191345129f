#pragma once
// An OutputStream over a RawOutputStream with a byte buffer in front of it: bytes reach the target
// when the buffer is full and at flush. A target that accepts nothing raises IOException
// "can't store" (code -1), and the pending bytes are dropped. Destroying the stream only releases
// the buffer: it neither flushes nor closes the target, which it does not own.

#include "io/RawOutputStream.h"
#include "lang/Object.h"
#include "net/OutputStream.h"

namespace tamsa {

class BufferedOutputStream : public Object, public OutputStream {
public:
  // Opens target, then makes a buffer of requestedSize bounded by the target's largest and
  // smallest buffer sizes.
  BufferedOutputStream(RawOutputStream* target, int requestedSize);
  BufferedOutputStream(const BufferedOutputStream&) = delete;
  BufferedOutputStream& operator=(const BufferedOutputStream&) = delete;
  ~BufferedOutputStream() override;

  void close() override;
  void flush() override;
  void write(const char* bytes) override;
  void write(const char* buffer, int offset, int count) override;
  void write(int byte) override;

  int getBufferSize() const;
  int getPending() const { return m_pending; }

private:
  void drain();

  RawOutputStream* m_target;
  char* m_buffer;
  int m_pending = 0;
  int m_free;
};

} // namespace tamsa
