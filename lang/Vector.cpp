/*
 * Keeps the pointers in one block whose unused slots are null; storing beyond the capacity
 * replaces the block and updates m_capacity with it.
 */
#include "lang/Vector.h"

#include "lang/Allocator.h"
#include "lang/TableGrowth.h"

namespace tamsa {

Vector::Vector() : m_table(static_cast<void**>(Allocator::allocate(16 * sizeof(void*)))) {
  for (int i = 0; i < m_capacity; ++i) {
    m_table[i] = nullptr;
  }
}

Vector::~Vector() { Allocator::release(m_table); }

void Vector::set(int index, void* value) {
  if (index < 0) {
    return;
  }
  if (index >= m_capacity) {
    // The cast makes both arguments agree on void* as the slot type; a bare nullptr would not
    // compile.
    m_table = TableGrowth::grow(m_table, m_capacity, index, static_cast<void*>(nullptr));
  }
  m_table[index] = value;
  if (index > m_lastIndex) {
    m_lastIndex = index;
  }
}

void* Vector::get(int index) const {
  if (index < 0 || index > m_lastIndex) {
    return nullptr;
  }
  return m_table[index];
}

} // namespace tamsa
