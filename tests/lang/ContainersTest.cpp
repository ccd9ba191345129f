/*
 * Exercises the growing tables Vector and IntVector and the int-keyed IntMap. A read outside the
 * stored range gives the default, null or -1, instead of failing. A store beyond the capacity
 * enlarges the table and must keep the old slots and fill the gap with the default.
 */
#include "lang/IntMap.h"
#include "lang/IntVector.h"
#include "lang/Vector.h"

#include <gtest/gtest.h>

using tamsa::IntMap;
using tamsa::IntVector;
using tamsa::Vector;

namespace {

// Only the addresses matter: they serve as distinct pointers that are not null. An index passed to
// slot must stay below 200.
int slots[200];

void* slot(int i) { return &slots[i]; }

} // namespace

TEST(Vector, StartsEmptyAndKeepsTheHighestIndex) {
  Vector vector;
  EXPECT_EQ(vector.get(0), nullptr);
  EXPECT_EQ(vector.lastIndex(), -1);
  vector.set(10, slot(10));
  vector.set(3, slot(3));
  EXPECT_EQ(vector.lastIndex(), 10);
  EXPECT_EQ(vector.get(3), slot(3));
  EXPECT_EQ(vector.get(4), nullptr);
  EXPECT_EQ(vector.get(11), nullptr);
  // Storing null empties the slot but doesn't lower lastIndex, which is a high-water mark and not
  // a count of used slots.
  vector.set(10, nullptr);
  EXPECT_EQ(vector.lastIndex(), 10);
  EXPECT_EQ(vector.get(10), nullptr);
  // A store at a negative index is ignored and leaves lastIndex alone.
  vector.set(-1, slot(0));
  EXPECT_EQ(vector.get(-1), nullptr);
  EXPECT_EQ(vector.lastIndex(), 10);
}

TEST(Vector, GrowsByDoublingAndKeepsItsSlots) {
  struct Case {
    int index;
    int capacity;
  };
  // Capacity doubles until the index fits: 15 still fits in 16, 16 needs 32, and 100 takes 16, 32,
  // 64, 128. An index equal to the capacity already forces a step, hence 128 gives 256.
  for (Case c : {Case{15, 16}, Case{16, 32}, Case{31, 32}, Case{32, 64}, Case{100, 128}, Case{128, 256}}) {
    Vector vector;
    for (int i = 0; i < 16; ++i) {
      vector.set(i, slot(i));
    }
    vector.set(c.index, slot(c.index));
    EXPECT_EQ(vector.capacity(), c.capacity) << c.index;
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(vector.get(i), i == c.index ? slot(c.index) : slot(i));
    }
    // The slots skipped by the store must read as null, not as leftover memory.
    for (int i = 16; i < c.index; ++i) {
      EXPECT_EQ(vector.get(i), nullptr) << i;
    }
    EXPECT_EQ(vector.get(c.index), slot(c.index));
  }
}

TEST(IntVector, FillsNeverStoredSlotsWithMinusOne) {
  IntVector vector;
  EXPECT_EQ(vector.get(0), -1);
  for (int i = 0; i < 16; ++i) {
    vector.set(i, i * 10);
  }
  vector.set(40, 400);
  // Index 40 doesn't fit in 32, so the table goes from 16 through 32 to 64.
  EXPECT_EQ(vector.capacity(), 64);
  EXPECT_EQ(vector.lastIndex(), 40);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(vector.get(i), i * 10);
  }
  for (int i = 16; i < 40; ++i) {
    EXPECT_EQ(vector.get(i), -1) << i;
  }
  EXPECT_EQ(vector.get(40), 400);
  // Past lastIndex the default comes back without looking at the table.
  EXPECT_EQ(vector.get(63), -1);
  EXPECT_EQ(vector.get(1000), -1);
}

TEST(IntMap, ReplacesThePresentKeyAndAppendsNewOnes) {
  IntMap map;
  EXPECT_EQ(map.get(7), nullptr);
  map.put(7, slot(1));
  // The second put for the same key must overwrite the first value; a second entry could leave the
  // old one to be found.
  map.put(7, slot(2));
  EXPECT_EQ(map.get(7), slot(2));
  // Keys past the first table size, and the default key value -1 itself.
  for (int key = 100; key < 140; ++key) {
    map.put(key, slot(key));
  }
  // -1 is also what IntVector returns for a slot never stored, so the lookup must not confuse this
  // key with an unused entry.
  map.put(-1, slot(0));
  EXPECT_EQ(map.get(-1), slot(0));
  for (int key = 100; key < 140; ++key) {
    EXPECT_EQ(map.get(key), slot(key)) << key;
  }
  EXPECT_EQ(map.get(7), slot(2));
  EXPECT_EQ(map.get(8), nullptr);
}
