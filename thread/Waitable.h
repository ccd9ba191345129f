#pragma once
// An object with a native handle that a thread can wait on (with waitFor).

#include "lang/Object.h"
#include "platform/api/Types.h"

namespace tamsa {

class Waitable : public Object {
public:
  ~Waitable() override = default;
  virtual HANDLE getHandle() = 0;
};

} // namespace tamsa
