#pragma once
// A growable table of pointer slots for the handful of entries of the process-wide lists. Slots
// never stored hold null; the values are not owned. There is no removal: a slot is emptied by
// storing null, and lastIndex never goes down. The table takes no lock; a table shared between
// threads is used only while its own monitor is held.

#include "lang/Object.h"

namespace tamsa {

class Vector : public Object {
public:
  Vector();
  Vector(const Vector&) = delete;
  Vector& operator=(const Vector&) = delete;
  ~Vector() override;

  // Stores value at index (>= 0; a negative index is ignored), doubling the table until the
  // index fits.
  void set(int index, void* value);
  // The slot at index; null when index is negative or above lastIndex.
  void* get(int index) const;
  // The highest index ever stored, -1 when nothing was.
  int lastIndex() const { return m_lastIndex; }
  int capacity() const { return m_capacity; }

private:
  int m_lastIndex = -1;
  int m_capacity = 16;
  void** m_table;
};

} // namespace tamsa
