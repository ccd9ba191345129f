/*
 * Checks that Allocator records the requested size of a block, aligns it for any standard type and
 * refuses sizes it can't record. Classes derived from Object get their memory the same way, so the
 * size can be read back from an object's address.
 */
#include "lang/Allocator.h"
#include "lang/Object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

using tamsa::Allocator;

namespace {

bool alignedForAnyObject(const void* block) {
  return reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t) == 0;
}

struct WideObject : tamsa::Object {
  // The strictest standard alignment makes a block that is only aligned for smaller types fail the
  // test.
  alignas(std::max_align_t) long double value = 1.0L;
  char tail[3] = {};
};

} // namespace

TEST(Allocator, RecordsTheRequestedSizeAndKeepsBlocksAligned) {
  for (std::size_t size : {0u, 1u, 3u, 16u, 33u, 4096u, 100000u}) {
    void* block = Allocator::allocate(size);
    EXPECT_EQ(Allocator::sizeOf(block), static_cast<int>(size));
    EXPECT_TRUE(alignedForAnyObject(block)) << size;
    // The whole block is usable: the sanitizer build catches a block shorter than asked.
    std::memset(block, 0xAB, size);
    Allocator::release(block);
  }
  Allocator::release(nullptr);
}

TEST(Allocator, ServesEveryObjectWithItsSizeRecorded) {
  auto object = std::make_unique<WideObject>();
  EXPECT_TRUE(alignedForAnyObject(object.get()));
  // Holds for a single object because its address is the start of the block.
  EXPECT_EQ(Allocator::sizeOf(object.get()), static_cast<int>(sizeof(WideObject)));
  EXPECT_EQ(object->value, 1.0L);

  auto* objects = new WideObject[3];
  // Only the alignment is checked here: an array new may store the element count in front of the
  // first element, so this address need not be the start of the block.
  EXPECT_TRUE(alignedForAnyObject(objects));
  delete[] objects;
}

TEST(Allocator, RefusesSizesTheHeaderCannotRecord) {
  // 2^33 doesn't fit in a 32-bit size.
  EXPECT_THROW(Allocator::allocate(std::size_t{1} << 33), std::bad_alloc);
}
