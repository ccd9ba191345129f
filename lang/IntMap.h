#pragma once
// A map from int keys to pointers, for the few entries of the thread registry: keys and values
// sit at the same index of an IntVector and a Vector, found by linear search from index 0.
// Values are not owned. There is no removal and no lock of its own.

#include "lang/IntVector.h"
#include "lang/Vector.h"

namespace tamsa {

class IntMap : public Object {
public:
  IntMap();
  IntMap(const IntMap&) = delete;
  IntMap& operator=(const IntMap&) = delete;
  ~IntMap() override;

  // Replaces the value of key when present, else appends key and value.
  void put(int key, void* value);
  // The value of key, or null when key is absent.
  void* get(int key) const;

private:
  int find(int key) const;

  IntVector* m_keys;
  Vector* m_values;
};

} // namespace tamsa
