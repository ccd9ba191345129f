/*
 * Gives each object, copies included, a counter of its own.
 */
#include "lang/UseCounted.h"

namespace tamsa {

UseCounted::UseCounted() : m_useCount(new Counter) { m_useCount->count = 1; }

UseCounted::UseCounted(const UseCounted& other) : Object(other), m_useCount(new Counter) { m_useCount->count = 1; }

UseCounted::~UseCounted() { delete m_useCount; }

// Ends in delete this, so it is only for objects made with new.
void UseCounted::release() {
  if (m_useCount->count > 0) {
    --m_useCount->count;
  }
  if (m_useCount->count <= 0) {
    delete this;
  }
}

} // namespace tamsa
