/*
 * Checks ListModel, the rows, columns and item states behind a list view, through the same LVITEMA
 * and LVCOLUMNA records a list view's messages carry. The helpers fill in those records:
 * siteColumns builds the usual four columns, addRow appends a label, and setText and readText
 * write and read one cell. The tests then cover missing cells, short buffers, rows that move on
 * insertion, and the single focus.
 */
#include "platform/comctl/ListModel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

using platform::ListModel;

// The four columns the measurement pass inserts, with the records the toolkit sends.
ListModel siteColumns() {
  ListModel model;
  const char* headings[] = {"name", "abbreviation", "address", "ping"};
  for (int index = 0; index < 4; ++index) {
    LVCOLUMNA column{};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = 100;
    // The record's text pointer is not const because the same record also serves for reading; the
    // cast only lets a literal be passed in.
    column.pszText = const_cast<char*>(headings[index]);
    column.iSubItem = index;
    EXPECT_EQ(model.insertColumn(index, column), index);
  }
  return model;
}

// Appends by asking for the index just past the last row, and returns the index the model gave it.
int addRow(ListModel& model, const char* label) {
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.iItem = model.itemCount();
  item.pszText = const_cast<char*>(label);
  return model.insertItem(item);
}

bool setText(ListModel& model, int row, int column, const std::string& text) {
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = column;
  item.pszText = const_cast<char*>(text.c_str());
  return model.setItem(item);
}

// What the toolkit's getItemText does: a 256-byte buffer; null (here nullopt) on a 0 answer.
std::optional<std::string> readText(const ListModel& model, int row, int column) {
  char buffer[256];
  // The filler leaves no zero byte in the buffer, so the string built below ends correctly only if
  // the model writes the terminator itself.
  std::memset(buffer, 'x', sizeof buffer);
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.iItem = row;
  item.iSubItem = column;
  item.pszText = buffer;
  item.cchTextMax = sizeof buffer;
  // A false answer means the cell does not exist. An existing cell that was never set answers true
  // with an empty text, so the two stay apart.
  if (!model.getItem(item)) {
    return std::nullopt;
  }
  return std::string(buffer);
}

TEST(ListModel, GivesBackTheTextsItWasGivenAsBytes) {
  ListModel model = siteColumns();
  std::string const japanese = "\x83\x5e\x83\x93\x83\x5c"; // CP932, with 0x5C trail bytes
  ASSERT_EQ(addRow(model, japanese.c_str()), 0);
  ASSERT_EQ(addRow(model, "second"), 1);
  EXPECT_TRUE(setText(model, 0, 1, "abbr"));
  EXPECT_TRUE(setText(model, 0, 2, "192.0.2.1"));
  EXPECT_TRUE(setText(model, 1, 3, "12ms"));
  EXPECT_EQ(readText(model, 0, 0), japanese);
  EXPECT_EQ(readText(model, 0, 1), "abbr");
  EXPECT_EQ(readText(model, 0, 2), "192.0.2.1");
  EXPECT_EQ(readText(model, 0, 3), ""); // a column never set reads as empty, not as missing
  EXPECT_EQ(readText(model, 1, 3), "12ms");
  EXPECT_EQ(model.itemCount(), 2);

  char heading[256];
  LVCOLUMNA column{};
  column.mask = LVCF_TEXT;
  column.pszText = heading;
  column.cchTextMax = sizeof heading;
  ASSERT_TRUE(model.getColumn(2, column));
  EXPECT_STREQ(column.pszText, "address");
  // Four columns have the indices 0 to 3, so 4 is the first one past the end.
  EXPECT_FALSE(model.getColumn(4, column));
  EXPECT_FALSE(model.getColumn(-1, column));
}

TEST(ListModel, AnswersZeroForRowsAndColumnsThatDoNotExist) {
  ListModel model = siteColumns();
  addRow(model, "only");
  struct Case {
    int row;
    int column;
  };
  // Row 1 and column 4 are each the first index past the end, and -1 is tried for both. Writes
  // must fail just as reads do, without adding a row or a column.
  for (Case c : {Case{1, 0}, Case{-1, 0}, Case{0, 4}, Case{0, -1}, Case{5, 2}}) {
    EXPECT_EQ(readText(model, c.row, c.column), std::nullopt) << c.row << "," << c.column;
    EXPECT_FALSE(setText(model, c.row, c.column, "x")) << c.row << "," << c.column;
  }
  EXPECT_EQ(readText(model, 0, 0), "only");
  // Without any column, the label still exists.
  ListModel bare;
  addRow(bare, "label");
  EXPECT_EQ(readText(bare, 0, 0), "label");
  EXPECT_EQ(readText(bare, 0, 1), std::nullopt);
}

TEST(ListModel, ReadsAreCutToTheBufferLessItsTerminator) {
  ListModel model = siteColumns();
  std::string const longText(1000, 'a');
  addRow(model, longText.c_str());
  // 255 bytes are the longest text that fits readText's 256-byte buffer with its terminator, so
  // this one comes back whole while the label of 1000 is cut.
  setText(model, 0, 3, std::string(255, 'b'));
  EXPECT_EQ(readText(model, 0, 0), std::string(255, 'a'));
  EXPECT_EQ(readText(model, 0, 3), std::string(255, 'b'));

  char small[4];
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.pszText = small;
  item.cchTextMax = sizeof small;
  // getItemText answers the number of bytes copied without the terminator: 3 of the 1000 for a
  // buffer of 4.
  EXPECT_EQ(model.getItemText(0, item), 3);
  EXPECT_STREQ(small, "aaa");
  item.cchTextMax = 0; // nothing may be written at all
  small[0] = 'z';
  // The item exists, so the answer is still true; with a size of 0 not even the terminator may be
  // written, and the z must survive.
  EXPECT_TRUE(model.getItem(item));
  EXPECT_EQ(small[0], 'z');
}

TEST(ListModel, InsertingMovesLaterRowsDownWithTheirTextsAndStates) {
  ListModel model = siteColumns();
  addRow(model, "a");
  addRow(model, "c");
  setText(model, 1, 2, "address of c");
  // Row 1 gets both a text in another column and its states, so the insertion below has to move
  // all of them together to row 2.
  model.setState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.iItem = 1;
  item.pszText = const_cast<char*>("b");
  EXPECT_EQ(model.insertItem(item), 1);
  EXPECT_EQ(readText(model, 1, 0), "b");
  EXPECT_EQ(readText(model, 2, 0), "c");
  EXPECT_EQ(readText(model, 2, 2), "address of c");
  EXPECT_EQ(model.state(2), LVIS_SELECTED | LVIS_FOCUSED);
  // The search begins after the given row, so -1 includes row 0.
  EXPECT_EQ(model.nextItem(-1, LVNI_FOCUSED), 2);

  item.iItem = 99; // past the end appends
  EXPECT_EQ(model.insertItem(item), 3);
  item.iSubItem = 1; // rows are inserted by their label only
  // The refused insertion must add nothing: the count stays at 4, from two added rows, the b, and
  // the one appended at index 3.
  EXPECT_EQ(model.insertItem(item), -1);
  EXPECT_EQ(model.itemCount(), 4);
}

TEST(ListModel, OnlyOneRowHoldsTheFocus) {
  ListModel model;
  for (const char* label : {"a", "b", "c"}) {
    addRow(model, label);
  }
  model.setState(0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
  // Focus moves to row 2 and leaves row 0, but the selection of row 0 stays: selection may cover
  // several rows, focus only one.
  model.setState(2, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
  EXPECT_EQ(model.state(0), LVIS_SELECTED);
  EXPECT_EQ(model.nextItem(-1, LVNI_FOCUSED), 2);
  EXPECT_EQ(model.nextItem(-1, LVNI_SELECTED), 0);
  EXPECT_EQ(model.nextItem(0, LVNI_SELECTED), 2);
  // The search neither counts its starting row nor wraps round to row 0, so a caller stepping
  // through the selection ends at -1.
  EXPECT_EQ(model.nextItem(2, LVNI_SELECTED), -1);
  EXPECT_EQ(model.selectedCount(), 2);
}

} // namespace
