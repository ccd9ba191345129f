/*
 * The object must be non-null and outlive the guard.
 */
#include "lang/Synchronized.h"

namespace tamsa {

Synchronized::Synchronized(Object* object) : m_object(object) { m_object->lock(); }

Synchronized::~Synchronized() { m_object->unlock(); }

} // namespace tamsa
