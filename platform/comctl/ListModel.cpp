/*
 * Applies the records of the list messages to the stored rows and columns, and copies fields back
 * out into the caller's records. A record's mask says which of its fields take part; the others
 * stay as they are, or at their defaults in a new row or column. Row and column indices are
 * checked before the storage is touched. Rows and columns are joined only by sub-item numbers: a
 * column names the text it shows, and inserting or deleting a column moves no row's text.
 */
#include "platform/comctl/ListModel.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Callers may name a text to be asked for later; this control keeps no such texts, so it
// stores an empty one.
LPSTR const TEXT_CALLBACK = reinterpret_cast<LPSTR>(static_cast<LONG_PTR>(-1));

constexpr UINT ROW_STATES = LVIS_FOCUSED | LVIS_SELECTED;

} // namespace

std::string ListModel::textOf(LPCSTR text) {
  // Both cases have to be caught before the string is built, since the marker is not an address
  // that can be read.
  if (!text || text == TEXT_CALLBACK) {
    return {};
  }
  return std::string(text);
}

int ListModel::copyText(std::string_view text, LPSTR buffer, int size) {
  if (!buffer || size <= 0) {
    return 0;
  }
  // One byte is kept for the terminator: "label" into a buffer of 4 gives "lab" and the answer 3.
  std::size_t const count = std::min(text.size(), static_cast<std::size_t>(size - 1));
  if (count > 0) {
    std::memcpy(buffer, text.data(), count);
  }
  buffer[count] = '\0';
  return static_cast<int>(count);
}

int ListModel::insertColumn(int index, const LVCOLUMNA& record) {
  if (index < 0) {
    return -1;
  }
  index = std::min(index, columnCount());
  Column column;
  // The default sub-item is the index after clamping. Columns already there keep their numbers, so
  // inserting at 0 without LVCF_SUBITEM can leave two columns that show sub-item 0.
  column.subItem = index;
  if (record.mask & LVCF_TEXT) {
    column.text = textOf(record.pszText);
  }
  if (record.mask & LVCF_WIDTH) {
    column.width = std::max(record.cx, 0);
  }
  if (record.mask & LVCF_FMT) {
    column.format = record.fmt;
  }
  if (record.mask & LVCF_SUBITEM) {
    column.subItem = std::max(record.iSubItem, 0);
  }
  m_columns.insert(m_columns.begin() + index, std::move(column));
  return index;
}

bool ListModel::getColumn(int index, LVCOLUMNA& record) const {
  if (index < 0 || index >= columnCount()) {
    return false;
  }
  const Column& column = m_columns[index];
  if (record.mask & LVCF_TEXT) {
    copyText(column.text, record.pszText, record.cchTextMax);
  }
  if (record.mask & LVCF_WIDTH) {
    record.cx = column.width;
  }
  if (record.mask & LVCF_FMT) {
    record.fmt = column.format;
  }
  if (record.mask & LVCF_SUBITEM) {
    record.iSubItem = column.subItem;
  }
  return true;
}

bool ListModel::setColumn(int index, const LVCOLUMNA& record) {
  if (index < 0 || index >= columnCount()) {
    return false;
  }
  Column& column = m_columns[index];
  if (record.mask & LVCF_TEXT) {
    column.text = textOf(record.pszText);
  }
  if (record.mask & LVCF_WIDTH) {
    column.width = std::max(record.cx, 0);
  }
  if (record.mask & LVCF_FMT) {
    column.format = record.fmt;
  }
  if (record.mask & LVCF_SUBITEM) {
    column.subItem = std::max(record.iSubItem, 0);
  }
  return true;
}

bool ListModel::deleteColumn(int index) {
  if (index < 0 || index >= columnCount()) {
    return false;
  }
  // The rows keep their texts. A sub-item other than 0 that no column shows any longer is refused
  // by setText, setItem and getItem, though text() still answers it.
  m_columns.erase(m_columns.begin() + index);
  return true;
}

bool ListModel::setColumnWidth(int index, int width) {
  if (index < 0 || index >= columnCount()) {
    return false;
  }
  m_columns[index].width = std::max(width, 0);
  return true;
}

bool ListModel::hasSubItem(int subItem) const {
  if (subItem == 0) {
    return true;
  }
  return std::any_of(m_columns.begin(), m_columns.end(),
                     [subItem](const Column& column) { return column.subItem == subItem; });
}

std::string_view ListModel::text(int row, int subItem) const {
  if (!hasRow(row) || subItem < 0) {
    return {};
  }
  const std::vector<std::string>& texts = m_rows[row].texts;
  // The view points into the row's own string, so it lasts only until that text or its row
  // changes. A row may hold fewer texts than there are columns; the missing ones read as empty.
  return static_cast<std::size_t>(subItem) < texts.size() ? std::string_view(texts[subItem]) : std::string_view();
}

bool ListModel::setText(int row, int subItem, std::string_view text) {
  if (!hasRow(row) || subItem < 0 || !hasSubItem(subItem)) {
    return false;
  }
  std::vector<std::string>& texts = m_rows[row].texts;
  // An empty text past the end needs no storage, as it reads as empty anyway. Any other text grows
  // the row: setting sub-item 3 of a row with one text makes four entries, with 1 and 2 empty.
  if (static_cast<std::size_t>(subItem) >= texts.size()) {
    if (text.empty()) {
      return true;
    }
    texts.resize(subItem + 1);
  }
  texts[subItem].assign(text);
  return true;
}

int ListModel::insertItem(const LVITEMA& record) {
  if (record.iSubItem != 0) {
    return -1;
  }
  const int index = (record.iItem < 0 || record.iItem > itemCount()) ? itemCount() : record.iItem;
  ListRow row;
  if (record.mask & LVIF_TEXT) {
    std::string label = textOf(record.pszText);
    if (!label.empty()) {
      // Room for every column at once: the sub-items set next need no more allocations.
      row.texts.reserve(static_cast<std::size_t>(std::max(columnCount(), 1)));
      row.texts.push_back(std::move(label));
    }
  }
  if (record.mask & LVIF_STATE) {
    row.state = record.state & record.stateMask & ROW_STATES;
  }
  if (record.mask & LVIF_PARAM) {
    row.parameter = record.lParam;
  }
  // Only one row has the focus.
  if (row.state & LVIS_FOCUSED) {
    // The new row is not stored yet, so this pass cannot clear its own focus bit.
    m_rows.forEach([](ListRow& other) { other.state &= ~LVIS_FOCUSED; });
  }
  m_rows.insert(index, std::move(row));
  return index;
}

bool ListModel::setItem(const LVITEMA& record) {
  if (!hasRow(record.iItem) || record.iSubItem < 0 || !hasSubItem(record.iSubItem)) {
    return false;
  }
  if (record.mask & LVIF_TEXT) {
    setText(record.iItem, record.iSubItem, textOf(record.pszText));
  }
  // State and parameter belong to the whole row, so for any other sub-item they are ignored and
  // the call still succeeds.
  if (record.iSubItem == 0) {
    if (record.mask & LVIF_STATE) {
      setState(record.iItem, record.state, record.stateMask);
    }
    if (record.mask & LVIF_PARAM) {
      m_rows[record.iItem].parameter = record.lParam;
    }
  }
  return true;
}

bool ListModel::getItem(LVITEMA& record) const {
  if (!hasRow(record.iItem) || record.iSubItem < 0 || !hasSubItem(record.iSubItem)) {
    return false;
  }
  if (record.mask & LVIF_TEXT) {
    copyText(text(record.iItem, record.iSubItem), record.pszText, record.cchTextMax);
  }
  if (record.mask & LVIF_STATE) {
    record.state = m_rows[record.iItem].state & record.stateMask;
  }
  if (record.mask & LVIF_PARAM) {
    record.lParam = m_rows[record.iItem].parameter;
  }
  return true;
}

// The row comes from the argument; the record's own iItem and mask are not looked at.
int ListModel::getItemText(int row, LVITEMA& record) const {
  if (!hasRow(row) || record.iSubItem < 0 || !hasSubItem(record.iSubItem)) {
    return 0;
  }
  return copyText(text(row, record.iSubItem), record.pszText, record.cchTextMax);
}

bool ListModel::deleteItem(int row) {
  if (!hasRow(row)) {
    return false;
  }
  m_rows.erase(row);
  return true;
}

void ListModel::deleteAllItems() { m_rows.clear(); }

UINT ListModel::setState(int row, UINT state, UINT mask) {
  if (!hasRow(row)) {
    return 0;
  }
  mask &= ROW_STATES;
  UINT const before = m_rows[row].state;
  // Only one row has the focus.
  if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED) && !(before & LVIS_FOCUSED)) {
    m_rows.forEach([](ListRow& other) { other.state &= ~LVIS_FOCUSED; });
  }
  // Bits outside the mask stay: a selected row given LVIS_FOCUSED in both `state` and `mask` ends
  // up with both bits.
  m_rows[row].state = (before & ~mask) | (state & mask);
  return before;
}

// The search begins after `start`, so passing each answer back in walks all the matching rows.
// With neither flag set, the first row looked at matches.
int ListModel::nextItem(int start, UINT flags) const {
  UINT const wanted = flags & (LVNI_FOCUSED | LVNI_SELECTED);
  return m_rows.find(std::max(start + 1, 0), [wanted](const ListRow& row) {
    return (!(wanted & LVNI_FOCUSED) || (row.state & LVIS_FOCUSED)) &&
           (!(wanted & LVNI_SELECTED) || (row.state & LVIS_SELECTED));
  });
}

int ListModel::selectedCount() const {
  int count = 0;
  m_rows.forEach([&](const ListRow& row) { count += (row.state & LVIS_SELECTED) != 0; });
  return count;
}

} // namespace platform
