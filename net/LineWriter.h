#pragma once
// Writes text and CR LF-ended lines to an OutputStream, byte by byte through its one-byte write.
// The writer neither closes nor owns its stream.

#include "lang/Object.h"
#include "lang/String.h"
#include "net/OutputStream.h"

namespace tamsa {

class LineWriter : public Object {
public:
  explicit LineWriter(OutputStream* out) : m_out(out) {}

  void write(const char* text, int length);
  void println(const String* line);
  void println(const char* line);

private:
  OutputStream* m_out;
};

} // namespace tamsa
