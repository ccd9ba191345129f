// The pass's ranks against the rule counted out by hand: a new result goes after every strictly
// smaller one, before every equal one measured earlier.

#include "app/ResultRanks.h"
#include "app/Results.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

int countedRank(const std::vector<int>& earlier, int result) {
  int rank = 0;
  for (int value : earlier) {
    rank += value < result;
  }
  return rank;
}

TEST(ResultRanks, EachRankCountsTheStrictlySmallerResultsSoFar) {
  struct Case {
    const char* what;
    std::vector<int> results;
  };
  const Case cases[] = {
      {"ties and the outcome codes above every time",
       {120, 80, 120, zarnok::RESULT_TIMEOUT, 0, zarnok::RESULT_FAILED, zarnok::RESULT_NOT_FOUND, 80,
        zarnok::RESULT_TIMEOUT, 16777215, 0}},
      {"each result smaller than all before", {5000, 4096, 4095, 4094, 1, 0}},
      {"block edges", {4095, 4096, 8191, 8192, 4096, 4095}},
  };
  for (const Case& c : cases) {
    zarnok::ResultRanks ranks;
    std::vector<int> earlier;
    for (int result : c.results) {
      EXPECT_EQ(ranks.add(result), countedRank(earlier, result)) << c.what << ", result " << result;
      earlier.push_back(result);
    }
  }
  // Many results over the whole range, with many equal.
  std::mt19937 random(26);
  std::uniform_int_distribution<int> times(0, 3000);
  std::uniform_int_distribution<int> outcome(0, 9);
  zarnok::ResultRanks ranks;
  std::vector<int> earlier;
  for (int index = 0; index < 3000; ++index) {
    const int pick = outcome(random);
    const int result = pick == 0 ? zarnok::RESULT_TIMEOUT : pick == 1 ? zarnok::RESULT_FAILED : times(random) * 7;
    ASSERT_EQ(ranks.add(result), countedRank(earlier, result)) << "result " << index;
    earlier.push_back(result);
  }
}

} // namespace
