/*
 * Keeps no separate count: make sizes the block by it, and length and release recover it from the
 * allocator's record of that size.
 */
#include "ui/StringArray.h"

#include "lang/Allocator.h"
#include "lang/String.h"

namespace tamsa {

String** StringArray::make(int count) {
  auto** array = static_cast<String**>(Allocator::allocate(sizeof(String*) * static_cast<unsigned>(count)));
  // Nulls let release skip entries that were never filled.
  for (int i = 0; i < count; ++i) {
    array[i] = nullptr;
  }
  return array;
}

int StringArray::length(String** array) {
  // With 8-byte pointers, a recorded 24 bytes gives 3.
  return array == nullptr ? 0 : Allocator::sizeOf(array) / static_cast<int>(sizeof(String*));
}

void StringArray::release(String** array) {
  if (array == nullptr) {
    return;
  }
  const int count = length(array);
  for (int i = 0; i < count; ++i) {
    if (array[i] != nullptr) {
      array[i]->release();
    }
  }
  Allocator::release(array);
}

} // namespace tamsa
