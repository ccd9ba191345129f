/*
 * Ranks each arriving result by adding two counts, the results in lower blocks and the smaller
 * ones inside its own block.
 */
#include "app/ResultRanks.h"

#include <algorithm>

namespace zarnok {

void ResultRanks::addAt(std::vector<int>& tree, int index) {
  const int size = static_cast<int>(tree.size());
  // Node 0 would never advance, so entries start at node 1 and the trees have one extra slot.
  for (int node = index + 1; node < size; node += node & -node) {
    ++tree[node];
  }
}

int ResultRanks::sumBefore(const std::vector<int>& tree, int index) {
  int sum = 0;
  for (int node = index; node > 0; node -= node & -node) {
    sum += tree[node];
  }
  return sum;
}

int ResultRanks::add(int result) {
  const int value = std::clamp(result, 0, (BLOCKS << BLOCK_BITS) - 1);
  const int block = value >> BLOCK_BITS;
  const int offset = value & (BLOCK_VALUES - 1);
  if (m_blocks.empty()) {
    // Made with the first result, so that a pass without one costs nothing.
    m_blocks.assign(BLOCKS + 1, 0);
    m_values.resize(BLOCKS);
  }
  std::unique_ptr<std::vector<int>>& values = m_values[block];
  if (!values) {
    values = std::make_unique<std::vector<int>>(BLOCK_VALUES + 1, 0);
  }
  // For 5000, block 1 and offset 904: everything in block 0 plus block 1's offsets below 904.
  const int rank = sumBefore(m_blocks, block) + sumBefore(*values, offset);
  addAt(m_blocks, block);
  addAt(*values, offset);
  return rank;
}

} // namespace zarnok
