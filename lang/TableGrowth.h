#pragma once
// The growth step shared by Vector and IntVector: double the capacity until index fits, copy the
// old slots into a new block, fill the rest with the empty value and release the old block.

#include "lang/Allocator.h"

#include <cstdint>
#include <new>

namespace tamsa {

class TableGrowth {
public:
  template <class Slot>
  static Slot* grow(Slot* table, int& capacity, int index, Slot emptyValue) {
    std::int64_t grown = capacity;
    while (index >= grown) {
      grown *= 2;
    }
    if (grown > INT32_MAX) {
      throw std::bad_alloc();
    }
    auto* larger = static_cast<Slot*>(Allocator::allocate(static_cast<std::size_t>(grown) * sizeof(Slot)));
    for (int i = 0; i < capacity; ++i) {
      larger[i] = table[i];
    }
    for (std::int64_t i = capacity; i < grown; ++i) {
      larger[i] = emptyValue;
    }
    Allocator::release(table);
    capacity = static_cast<int>(grown);
    return larger;
  }
};

} // namespace tamsa
