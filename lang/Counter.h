#pragma once
// An object holding one count, 0 when made. It takes no lock of its own: a counter shared between
// threads is read and changed only while its own monitor is held.

#include "lang/Object.h"

namespace tamsa {

class Counter : public Object {
public:
  Counter() = default;

  int count = 0;
};

} // namespace tamsa
