/*
 * Puts a header in front of each malloc block and hands out the address just past it. sizeOf and
 * release step back the same distance, so they need the exact pointer allocate returned.
 */
#include "lang/Allocator.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace tamsa {

static_assert(Allocator::HEADER_SIZE >= sizeof(std::uint32_t));

namespace {

unsigned char* headerOf(const void* block) {
  return static_cast<unsigned char*>(const_cast<void*>(block)) - Allocator::HEADER_SIZE;
}

} // namespace

void* Allocator::allocate(std::size_t size) {
  // sizeOf answers an int, so a larger size could not be reported.
  if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw std::bad_alloc();
  }
  auto* header = static_cast<unsigned char*>(std::malloc(HEADER_SIZE + size));
  if (header == nullptr) {
    throw std::bad_alloc();
  }
  std::uint32_t recorded = static_cast<std::uint32_t>(size);
  // The size ends right where the block begins: with a 16-byte header, it occupies bytes 12 to 15.
  std::memcpy(header + HEADER_SIZE - sizeof recorded, &recorded, sizeof recorded);
  return header + HEADER_SIZE;
}

void Allocator::release(void* block) {
  if (block != nullptr) {
    std::free(headerOf(block));
  }
}

int Allocator::sizeOf(const void* block) {
  std::uint32_t recorded;
  std::memcpy(&recorded, headerOf(block) + HEADER_SIZE - sizeof recorded, sizeof recorded);
  return static_cast<int>(recorded);
}

} // namespace tamsa
