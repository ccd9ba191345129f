/*
 * Keeps the rows as a list of blocks of row pointers, and turns a row index into a block and an
 * offset by walking the block sizes. Indexing, inserting and erasing all start from that walk;
 * inserting splits a block that has grown too large, and erasing drops or merges small ones, so no
 * empty block stays behind. The blocks hold plain pointers, so rows are deleted by hand in erase
 * and clear, and m_size must change together with the blocks.
 */
#include "platform/comctl/ListRows.h"

#include "platform/kernel/Check.h"

#include <utility>

namespace platform {

// With blocks of 512 and 300 rows, index 600 leaves 88 after the first block and gives {1, 88}.
// Index 812, the size, runs past both and gives {2, 0}, which insert takes as the end; operator[]
// makes no check, so its index must name an existing row.
ListRows::Place ListRows::locate(int index) const {
  auto remaining = static_cast<std::size_t>(index);
  for (std::size_t block = 0; block < m_blocks.size(); ++block) {
    if (remaining < m_blocks[block].size()) {
      return {block, remaining};
    }
    remaining -= m_blocks[block].size();
  }
  return {m_blocks.size(), 0};
}

ListRows::~ListRows() { clear(); }

ListRows::ListRows(ListRows&& other) noexcept
    : m_blocks(std::exchange(other.m_blocks, {})), m_size(std::exchange(other.m_size, 0)) {}

ListRows& ListRows::operator=(ListRows&& other) noexcept {
  // Clearing first would delete the very rows a self-assignment is to keep.
  if (this != &other) {
    clear();
    m_blocks = std::exchange(other.m_blocks, {});
    m_size = std::exchange(other.m_size, 0);
  }
  return *this;
}

ListRow& ListRows::operator[](int index) {
  const Place place = locate(index);
  return *m_blocks[place.block][place.offset];
}

const ListRow& ListRows::operator[](int index) const {
  const Place place = locate(index);
  return *m_blocks[place.block][place.offset];
}

void ListRows::insert(int index, ListRow row) {
  PLATFORM_CHECK(index >= 0 && index <= m_size, "a row inserted outside the list");
  auto made = std::make_unique<ListRow>(std::move(row));
  Place place = locate(index);
  if (place.block == m_blocks.size()) {
    // At the end: into the last block while it has room.
    if (m_blocks.empty() || m_blocks.back().size() >= BLOCK_ROWS) {
      m_blocks.emplace_back().reserve(BLOCK_ROWS);
    }
    place = {m_blocks.size() - 1, m_blocks.back().size()};
  }
  Block& block = m_blocks[place.block];
  block.insert(block.begin() + static_cast<std::ptrdiff_t>(place.offset), made.get());
  // Released only after the insertion, so that a throwing insertion still frees the row.
  made.release(); // the block owns it now
  if (block.size() >= 2 * BLOCK_ROWS) {
    // At 1024 rows the block becomes two of 512, with the second placed right after the first to
    // keep the order.
    Block second(block.begin() + BLOCK_ROWS, block.end());
    block.resize(BLOCK_ROWS);
    m_blocks.insert(m_blocks.begin() + static_cast<std::ptrdiff_t>(place.block) + 1, std::move(second));
  }
  ++m_size;
}

void ListRows::erase(int index) {
  PLATFORM_CHECK(index >= 0 && index < m_size, "a row erased outside the list");
  const Place place = locate(index);
  Block& block = m_blocks[place.block];
  // Takes the row over before its pointer leaves the block; the row is deleted on return.
  const std::unique_ptr<ListRow> erased(block[place.offset]);
  block.erase(block.begin() + static_cast<std::ptrdiff_t>(place.offset));
  if (block.empty()) {
    m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(place.block));
  } else if (place.block + 1 < m_blocks.size() && block.size() + m_blocks[place.block + 1].size() <= BLOCK_ROWS) {
    // Two small neighbours become one, so that the blocks stay few.
    Block& next = m_blocks[place.block + 1];
    block.insert(block.end(), next.begin(), next.end());
    m_blocks.erase(m_blocks.begin() + static_cast<std::ptrdiff_t>(place.block) + 1);
  }
  --m_size;
}

void ListRows::clear() {
  for (Block& block : m_blocks) {
    for (ListRow* row : block) {
      delete row;
    }
  }
  m_blocks.clear();
  m_size = 0;
}

} // namespace platform
