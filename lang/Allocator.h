#pragma once
// The one allocator behind every heap block of the library: objects (through Object's operator
// new) and raw byte blocks alike. Each block records its requested size in a header in front of
// it, so that operations given a bare block (a string's capacity, a stream's buffer) know its
// length. The header is padded to keep every block aligned for any object; its last 4 bytes
// hold the size. Callable from any thread.

#include <cstddef>
#include <cstdint>

namespace tamsa {

class Allocator {
public:
  // A block of size bytes, or std::bad_alloc when the heap is exhausted or the size does not
  // fit the 32-bit header.
  static void* allocate(std::size_t size);
  // Gives back a block from allocate; null is ignored.
  static void release(void* block);
  // The size requested when the block was allocated.
  static int sizeOf(const void* block);

  static constexpr std::size_t HEADER_SIZE = alignof(std::max_align_t);
};

} // namespace tamsa
