/*
 * Keeps the ints in one block that is filled with the default value from the start, so a read
 * needs no more than a range check.
 */
#include "lang/IntVector.h"

#include "lang/Allocator.h"
#include "lang/TableGrowth.h"

namespace tamsa {

// The 16 here must equal the initial m_capacity, which bounds the loop below.
IntVector::IntVector() : m_table(static_cast<int*>(Allocator::allocate(16 * sizeof(int)))) {
  for (int i = 0; i < m_capacity; ++i) {
    m_table[i] = m_defaultValue;
  }
}

IntVector::~IntVector() { Allocator::release(m_table); }

void IntVector::set(int index, int value) {
  if (index < 0) {
    return;
  }
  if (index >= m_capacity) {
    // Index 40 takes the capacity from 16 over 32 to 64.
    m_table = TableGrowth::grow(m_table, m_capacity, index, m_defaultValue);
  }
  m_table[index] = value;
  if (index > m_lastIndex) {
    m_lastIndex = index;
  }
}

int IntVector::get(int index) const {
  if (index < 0 || index > m_lastIndex) {
    return m_defaultValue;
  }
  return m_table[index];
}

} // namespace tamsa
