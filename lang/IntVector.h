#pragma once
// A growable table of int slots; every slot never stored holds the default value -1. Otherwise
// as Vector: no removal, lastIndex never goes down, no lock of its own.

#include "lang/Object.h"

namespace tamsa {

class IntVector : public Object {
public:
  IntVector();
  IntVector(const IntVector&) = delete;
  IntVector& operator=(const IntVector&) = delete;
  ~IntVector() override;

  // Stores value at index (>= 0; a negative index is ignored), doubling the table until the
  // index fits.
  void set(int index, int value);
  // The slot at index; the default value when index is negative or above lastIndex.
  int get(int index) const;
  int lastIndex() const { return m_lastIndex; }
  int capacity() const { return m_capacity; }

private:
  int m_defaultValue = -1;
  int m_lastIndex = -1;
  int m_capacity = 16;
  int* m_table;
};

} // namespace tamsa
