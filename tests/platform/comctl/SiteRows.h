/*
 * Builds a ListModel with predictable texts. model inserts the columns, then creates each row from
 * its first cell and sets the remaining cells on it. cell derives every text from row and column
 * alone, so a test can call it again to get the expected value. heading and item only wrap text in
 * Win32 records and own none of it.
 */
#pragma once
// A list model like the measurement window's: four Japanese headings of width 100 and a few rows.

#include "platform/comctl/ListModel.h"

#include <string>

namespace site_rows {

inline const char* const HEADINGS[4] = {"\x96\xbc\x91\x4f", "\x97\xaa\x8f\xcc", "\x83\x41\x83\x68\x83\x8c\x83\x58",
                                        "ping \x89\x9e\x93\x9a\x8e\x9e\x8a\xd4"};
// "日本サイト", "東京", "応答なし" in CP932.
inline const char* const JAPAN_SITE = "\x93\xfa\x96\x7b\x83\x54\x83\x43\x83\x67";
inline const char* const TOKYO = "\x93\x8c\x8b\x9e";
inline const char* const NO_ANSWER = "\x89\x9e\x93\x9a\x82\xc8\x82\xb5";

inline LVCOLUMNA heading(int index) {
  LVCOLUMNA column{};
  column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
  column.fmt = LVCFMT_LEFT;
  column.cx = 100;
  column.pszText = const_cast<char*>(HEADINGS[index]);
  column.iSubItem = index;
  return column;
}

// The record borrows the buffer of `text`, so the string must stay alive and unchanged while the
// record is in use; model keeps each text in a named local for that.
inline LVITEMA item(int row, int column, const std::string& text) {
  LVITEMA record{};
  record.mask = LVIF_TEXT;
  record.iItem = row;
  record.iSubItem = column;
  record.pszText = const_cast<char*>(text.c_str());
  return record;
}

// The texts of row `row`, column `column`.
inline std::string cell(int row, int column) {
  switch (column) {
  case 0:
    return row == 0 ? std::string(JAPAN_SITE) : "Mirror " + std::to_string(row);
  case 1:
    return row == 0 ? std::string(TOKYO) : "m" + std::to_string(row);
  case 2:
    return "192.0.2." + std::to_string(row + 1);
  default:
    // Row 2 is the one without an answer; the others grow by 7, so row 0 reads "10ms" and row 3
    // "31ms".
    return row == 2 ? std::string(NO_ANSWER) : std::to_string(10 + row * 7) + "ms";
  }
}

inline platform::ListModel model(int rows) {
  platform::ListModel list;
  for (int column = 0; column < 4; ++column) {
    list.insertColumn(column, heading(column));
  }
  for (int row = 0; row < rows; ++row) {
    std::string const label = cell(row, 0);
    list.insertItem(item(row, 0, label));
    for (int column = 1; column < 4; ++column) {
      std::string const text = cell(row, column);
      list.setItem(item(row, column, text));
    }
  }
  return list;
}

} // namespace site_rows
