#pragma once
// A String that grows by insertion; its block may hold spare room. There is no append: callers
// insert at length(). Inserting one byte at a time doubles the block (2 x new length + 1) when it
// is full; inserting a run that does not fit makes a block of exactly the new length + 1.
// An index outside 0 <= index <= length is pulled inside that range; a negative count inserts
// nothing.

#include "lang/String.h"

namespace tamsa {

class StringBuffer : public String {
public:
  explicit StringBuffer(int capacity) : String(capacity) {}
  StringBuffer(const char* text) : String(text) {}

  void insert(int index, char c);
  void insert(int index, const char* bytes, int count);
};

} // namespace tamsa
