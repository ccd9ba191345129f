#pragma once
// The target of a Thread: its run is what the new thread executes.

#include "lang/Interface.h"

namespace tamsa {

class Runnable : public Interface {
public:
  ~Runnable() override = default;
  virtual void run() = 0;
};

} // namespace tamsa
