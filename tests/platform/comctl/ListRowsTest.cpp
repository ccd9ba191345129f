// The list's rows in blocks against a plain vector given the same inserts and erases: long enough
// runs that blocks split and merge many times, at the front, the back and anywhere between.

#include "platform/api/Comctl.h"
#include "platform/comctl/ListRows.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

platform::ListRow rowOf(int label) {
  platform::ListRow row;
  row.texts.push_back(std::to_string(label));
  row.state = static_cast<UINT>(label % 7 == 0 ? LVIS_SELECTED : 0);
  return row;
}

void expectSame(const platform::ListRows& rows, const std::vector<int>& expected, const char* what) {
  ASSERT_EQ(rows.size(), static_cast<int>(expected.size())) << what;
  int index = 0;
  rows.forEach([&](const platform::ListRow& row) {
    ASSERT_EQ(row.texts.at(0), std::to_string(expected[index])) << what << ", row " << index;
    ++index;
  });
  for (int probe : {0, static_cast<int>(expected.size()) / 3, static_cast<int>(expected.size()) - 1}) {
    if (probe >= 0 && probe < rows.size()) {
      EXPECT_EQ(rows[probe].texts.at(0), std::to_string(expected[probe])) << what << ", row " << probe;
    }
  }
}

TEST(ListRows, InsertsAndErasesAnywhereKeepTheOrderOfAPlainVector) {
  struct Case {
    const char* what;
    int operations;
    // Where the next change happens, from a random number and the current size.
    int (*place)(std::mt19937&, int size);
  };
  const Case cases[] = {
      {"every row in at the top (the pass's worst case)", 5000, [](std::mt19937&, int) { return 0; }},
      {"at the end", 5000, [](std::mt19937&, int size) { return size; }},
      {"anywhere", 20000,
       [](std::mt19937& random, int size) { return std::uniform_int_distribution<int>(0, size)(random); }},
  };
  for (const Case& c : cases) {
    std::mt19937 random(26);
    platform::ListRows rows;
    std::vector<int> expected;
    int label = 0;
    for (int step = 0; step < c.operations; ++step) {
      const int size = static_cast<int>(expected.size());
      // Three inserts to one erase, so that the list grows past several blocks.
      if (size > 0 && std::uniform_int_distribution<int>(0, 3)(random) == 0) {
        const int at = std::uniform_int_distribution<int>(0, size - 1)(random);
        rows.erase(at);
        expected.erase(expected.begin() + at);
      } else {
        const int at = c.place(random, size);
        rows.insert(at, rowOf(label));
        expected.insert(expected.begin() + at, label);
        ++label;
      }
    }
    expectSame(rows, expected, c.what);
    // find: the first selected row from each of a few starting points.
    for (int start : {0, static_cast<int>(expected.size()) / 2, static_cast<int>(expected.size()) - 1}) {
      int wanted = -1;
      for (int index = start; index < static_cast<int>(expected.size()); ++index) {
        if (expected[index] % 7 == 0) {
          wanted = index;
          break;
        }
      }
      EXPECT_EQ(rows.find(start, [](const platform::ListRow& row) { return (row.state & LVIS_SELECTED) != 0; }), wanted)
          << c.what << ", from " << start;
    }
    // Emptied from the front, it is empty.
    while (!expected.empty()) {
      rows.erase(0);
      expected.erase(expected.begin());
    }
    EXPECT_EQ(rows.size(), 0) << c.what;
  }
}

} // namespace
