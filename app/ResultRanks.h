#pragma once
// The ranks of a pass's results as they arrive: how many of the results so far are strictly smaller
// than a new one, which is the row the new result moves to (after every strictly smaller result;
// among equals, the one measured last comes first). Counted in two levels of Fenwick trees over the
// result values (a time of 0 to 16777215 ms, or an outcome code just above, see Results.h): one over
// blocks of 4096 values and one, made when first needed, inside each block. A rank costs two short
// tree walks whatever the number of results, and the memory grows with the blocks used. One
// thread.

#include <memory>
#include <vector>

namespace zarnok {

class ResultRanks {
public:
  // The number of results added before that are smaller than `result`; then adds it.
  int add(int result);

private:
  static constexpr int BLOCK_BITS = 12;
  static constexpr int BLOCK_VALUES = 1 << BLOCK_BITS;
  static constexpr int BLOCKS = (1 << 25) >> BLOCK_BITS; // every time and outcome code

  static void addAt(std::vector<int>& tree, int index);
  // The sum of the entries before `index`.
  static int sumBefore(const std::vector<int>& tree, int index);

  std::vector<int> m_blocks;                               // results per block
  std::vector<std::unique_ptr<std::vector<int>>> m_values; // results per value, by block
};

} // namespace zarnok
