/*
 * Keeps references at stable indexes by changing two parallel arrays in step: m_marks decides
 * whether an index is taken, m_values holds what is there.
 */
#include "ui/SlotList.h"

#include "lang/IntVector.h"
#include "lang/Vector.h"

namespace tamsa {

SlotList::SlotList() : m_values(new Vector()), m_marks(new IntVector()) {}

SlotList::~SlotList() {
  delete m_values;
  delete m_marks;
}

int SlotList::add(void* value) {
  int index = 0;
  // Marks of used, free, used give index 1; with no gap the loop ends one past the last mark.
  while (m_marks->get(index) == used) {
    ++index;
  }
  m_values->set(index, value);
  m_marks->set(index, used);
  return index;
}

void SlotList::remove(void* value) {
  const int index = indexOf(value);
  if (index >= 0) {
    m_marks->set(index, free);
    m_values->set(index, nullptr);
  }
}

int SlotList::indexOf(void* value) const {
  const int last = m_values->lastIndex();
  for (int index = 0; index <= last; ++index) {
    // The mark is tested too, so a search for null does not match a freed index.
    if (m_marks->get(index) == used && m_values->get(index) == value) {
      return index;
    }
  }
  return -1;
}

void* SlotList::get(int index) const { return m_values->get(index); }

int SlotList::lastIndex() const { return m_values->lastIndex(); }

} // namespace tamsa
