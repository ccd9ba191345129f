#pragma once
// The list of a container's children and a window's focus list: a Vector of references together
// with a map marking each index used or free. Adding takes the lowest free index, removing frees
// the index and empties it, and iteration runs over indexes 0 to lastIndex, skipping empty ones.
// It owns nothing and takes no lock (used on the window thread only).

#include "lang/Object.h"

namespace tamsa {

class IntVector;
class Vector;

class SlotList : public Object {
public:
  SlotList();
  SlotList(const SlotList&) = delete;
  SlotList& operator=(const SlotList&) = delete;
  ~SlotList() override;

  // Stores the reference at the lowest free index and answers that index.
  int add(void* value);
  // Frees the index holding the reference; a reference not in the list changes nothing.
  void remove(void* value);
  // The index holding the reference, or -1.
  int indexOf(void* value) const;
  // The reference at index, or null for an empty or never used index.
  void* get(int index) const;
  // The highest index ever stored, -1 when nothing was.
  int lastIndex() const;

private:
  static constexpr int used = 1;
  static constexpr int free = 0;

  Vector* m_values;
  IntVector* m_marks;
};

} // namespace tamsa
