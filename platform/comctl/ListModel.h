#pragma once
// The rows and columns of a list control, with the meaning the list messages give them, and no
// window: the control's window procedure turns each message into one call here, and tests drive
// it directly. Texts are kept as the bytes they were given. Not locked: the control's thread owns it.
//
// Columns are shown in their order; each shows the sub-item its record names (by default its own
// index). Sub-item 0 is a row's label and exists even before any column does.

#include "platform/api/Comctl.h"
#include "platform/comctl/ListRows.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ListModel {
public:
  struct Column {
    std::string text;
    int width = 0;
    int format = LVCFMT_LEFT;
    int subItem = 0;
  };

  // LVM_INSERTCOLUMNA: an index past the end appends. Answers the new column's index, or -1.
  int insertColumn(int index, const LVCOLUMNA& record);
  // LVM_GETCOLUMNA / LVM_SETCOLUMNA: false for a column that does not exist.
  bool getColumn(int index, LVCOLUMNA& record) const;
  bool setColumn(int index, const LVCOLUMNA& record);
  bool deleteColumn(int index);
  bool setColumnWidth(int index, int width);
  int columnCount() const { return static_cast<int>(m_columns.size()); }
  const Column& column(int index) const { return m_columns[index]; }

  // LVM_INSERTITEMA: iSubItem must be 0; an index past the end (or negative) appends. Answers the
  // new row's index, or -1. Rows after it move down, keeping their states.
  int insertItem(const LVITEMA& record);
  // LVM_SETITEMA: text, state and parameter as the mask says. False for a row or sub-item that
  // does not exist.
  bool setItem(const LVITEMA& record);
  // LVM_GETITEMA: fills what the mask asks for; a text is cut to cchTextMax - 1 bytes.
  bool getItem(LVITEMA& record) const;
  // LVM_GETITEMTEXTA: answers the bytes copied (0 for a row or sub-item that does not exist).
  int getItemText(int row, LVITEMA& record) const;
  bool deleteItem(int row);
  void deleteAllItems();
  int itemCount() const { return m_rows.size(); }

  bool hasRow(int row) const { return row >= 0 && row < itemCount(); }
  bool hasSubItem(int subItem) const;
  std::string_view text(int row, int subItem) const;
  bool setText(int row, int subItem, std::string_view text);

  UINT state(int row) const { return hasRow(row) ? m_rows[row].state : 0; }
  // Sets the bits of `mask` to those of `state`; answers the state before.
  UINT setState(int row, UINT state, UINT mask);
  // LVM_GETNEXTITEM: the first row after `start` (-1: from the first row) that has all the
  // LVNI_ bits asked for; -1 when there is none.
  int nextItem(int start, UINT flags) const;
  int selectedCount() const;

private:
  static std::string textOf(LPCSTR text);
  static int copyText(std::string_view text, LPSTR buffer, int size);

  std::vector<Column> m_columns;
  ListRows m_rows;
};

} // namespace platform
