/*
 * Checks block and page allocation: sizes, zero filling, lock counting, and how stale or foreign
 * handles are refused. Blocks are reached through a handle that is locked to get a pointer, while
 * VirtualAlloc gives the pointer itself.
 */
#include "platform/api/Kernel.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(GlobalAlloc, BlocksKeepTheirSizeAndLockCount) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 10);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 10u);
  auto* bytes = static_cast<char*>(GlobalLock(block));
  ASSERT_NE(bytes, nullptr);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(bytes[i], 0);
  }
  std::memcpy(bytes, "clipboard", 10);
  EXPECT_EQ(GlobalLock(block), bytes);
  // Two locks are held. The first unlock leaves one and returns TRUE, the second leaves none and
  // returns FALSE with ERROR_SUCCESS. A third also returns FALSE, so only the last error tells
  // released from not locked.
  EXPECT_TRUE(GlobalUnlock(block));
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_FALSE(GlobalUnlock(block));
  EXPECT_EQ(GetLastError(), ERROR_NOT_LOCKED);
  EXPECT_STREQ(static_cast<char*>(GlobalLock(block)), "clipboard");
  GlobalUnlock(block);
  EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalAlloc, RefusesHandlesItDidNotHandOut) {
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GlobalSize(block), 0u);
  EXPECT_EQ(GlobalFree(block), nullptr);
  // Freed, or never allocated: refused rather than trusted.
  int local = 0;
  for (HGLOBAL stale : {block, static_cast<HGLOBAL>(&local)}) {
    EXPECT_EQ(GlobalLock(stale), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalSize(stale), 0u);
    // GlobalFree reports failure by giving the handle back; null means success.
    EXPECT_EQ(GlobalFree(stale), stale);
  }
}

TEST(VirtualAlloc, GivesZeroFilledWritablePages) {
  auto* area = static_cast<unsigned char*>(VirtualAlloc(nullptr, 36, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  ASSERT_NE(area, nullptr);
  for (int i = 0; i < 36; ++i) {
    EXPECT_EQ(area[i], 0);
  }
  area[0] = 127;
  // MEM_RELEASE requires size 0. The refused call leaves the area allocated, so the next one can
  // still release it.
  EXPECT_FALSE(VirtualFree(area, 36, MEM_RELEASE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(VirtualFree(area, 0, MEM_RELEASE));
  EXPECT_FALSE(VirtualFree(area, 0, MEM_RELEASE));

  int local = 0;
  EXPECT_EQ(VirtualAlloc(&local, 36, MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(VirtualAlloc(nullptr, 36, MEM_COMMIT, 0x40), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
