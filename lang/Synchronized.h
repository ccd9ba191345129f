#pragma once
// Holds an object's monitor for the life of a block: made on the stack around the block, it
// locks on construction and unlocks on every way out, a thrown exception included.

#include "lang/Object.h"

namespace tamsa {

class Synchronized {
public:
  explicit Synchronized(Object* object);
  Synchronized(const Synchronized&) = delete;
  Synchronized& operator=(const Synchronized&) = delete;
  virtual ~Synchronized();

private:
  Object* m_object;
};

} // namespace tamsa
