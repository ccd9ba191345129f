#pragma once
// A two-way raw stream over one resource: a RawOutputStream first and a RawInputStream second.
// Both sides declare open and close with the same signature, so an implementation could not tell
// them apart; each side here forwards them to operations of its own (openOutput, closeOutput,
// openInput, closeInput), which the implementation overrides. Callers pick a side by the
// interface pointer they hold, e.g. static_cast<RawInputStream*>(file)->open().

#include "io/RawInputStream.h"
#include "io/RawOutputStream.h"

namespace tamsa {

// The output side of a RawStream.
class RawStreamOutputSide : public RawOutputStream {
public:
  void open() override { openOutput(); }
  void close() override { closeOutput(); }

protected:
  virtual void openOutput() = 0;
  virtual void closeOutput() = 0;
};

// The input side of a RawStream.
class RawStreamInputSide : public RawInputStream {
public:
  void open() override { openInput(); }
  void close() override { closeInput(); }

protected:
  virtual void openInput() = 0;
  virtual void closeInput() = 0;
};

class RawStream : public RawStreamOutputSide, public RawStreamInputSide {
public:
  RawOutputStream* output() { return this; }
  RawInputStream* input() { return this; }
};

} // namespace tamsa
