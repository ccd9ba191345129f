#pragma once
// The rows of a list in their order, in blocks of a few hundred, so that inserting or erasing a
// row anywhere costs a walk over the block sizes and a shift inside one block (O(√N) for the
// lists this control holds) instead of a shift of every row after it. A pass that moves each new
// result to the top of 100 000 rows would otherwise move billions of pointers. A block holds plain
// pointers to the rows, which this class owns, so that a shift inside a block is one memmove
// rather than a move of each owning pointer. Not locked: the list's thread owns it.

#include "platform/api/Types.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

struct ListRow {
  std::vector<std::string> texts; // by sub-item; missing ones are empty
  UINT state = 0;
  LPARAM parameter = 0;
};

class ListRows {
public:
  ListRows() = default;
  ~ListRows();
  ListRows(ListRows&& other) noexcept;
  ListRows& operator=(ListRows&& other) noexcept;
  ListRows(const ListRows&) = delete;
  ListRows& operator=(const ListRows&) = delete;

  int size() const { return m_size; }
  ListRow& operator[](int index);
  const ListRow& operator[](int index) const;
  // index may be size(): the row goes at the end.
  void insert(int index, ListRow row);
  void erase(int index);
  void clear();

  // Calls visit(row) for every row, in order.
  template <class Visit>
  void forEach(Visit visit) const {
    for (const Block& block : m_blocks) {
      for (const ListRow* row : block) {
        visit(*row);
      }
    }
  }
  template <class Visit>
  void forEach(Visit visit) {
    for (Block& block : m_blocks) {
      for (ListRow* row : block) {
        visit(*row);
      }
    }
  }

  // The index of the first row from `first` on for which matches(row) holds; -1 when none does.
  template <class Matches>
  int find(int first, Matches matches) const {
    if (first < 0) {
      first = 0;
    }
    if (first >= m_size) {
      return -1;
    }
    Place place = locate(first);
    int index = first;
    for (std::size_t block = place.block; block < m_blocks.size(); ++block) {
      for (std::size_t offset = block == place.block ? place.offset : 0; offset < m_blocks[block].size(); ++offset) {
        if (matches(*m_blocks[block][offset])) {
          return index;
        }
        ++index;
      }
    }
    return -1;
  }

private:
  // Each row is owned here from its insert to its erase (or the clear, or the end).
  using Block = std::vector<ListRow*>;
  // A block is split in two when it reaches twice this many rows.
  static constexpr std::size_t BLOCK_ROWS = 512;

  struct Place {
    std::size_t block;
    std::size_t offset;
  };
  Place locate(int index) const;

  std::vector<Block> m_blocks; // none empty
  int m_size = 0;
};

} // namespace platform
