/*
 * Drives a ListEditor directly, without a window: bytes go in one at a time as typed characters,
 * caret and erase calls go between them, and the text and caret offset are read back. The caret
 * counts bytes, not characters.
 */
#include "platform/comctl/ListEditor.h"

#include <gtest/gtest.h>

namespace {

using platform::ListEditor;

// The cast keeps bytes from 0x80 up positive where char is signed. A double-byte character takes
// two calls.
void typeAll(ListEditor& editor, std::string_view bytes) {
  for (char byte : bytes) {
    editor.type(static_cast<unsigned char>(byte));
  }
}

TEST(ListEditor, OpensWithTheWholeLabelSelectedSoTypingReplacesIt) {
  ListEditor typed(0, "old label");
  EXPECT_TRUE(typed.wholeTextSelected());
  typeAll(typed, "\x82\xa0new");
  EXPECT_EQ(typed.text(), "\x82\xa0new");
  ListEditor erased(0, "old");
  erased.backspace();
  EXPECT_EQ(erased.text(), "");
  ListEditor kept(0, "old");
  kept.left(); // moving the caret keeps the label
  typeAll(kept, "d");
  EXPECT_EQ(kept.text(), "oldd");
}

TEST(ListEditor, DoubleByteCharactersAreTypedSteppedAndErasedWhole) {
  ListEditor editor(0, "ab");
  editor.end();
  typeAll(editor, "\x83\x5c"); // one katakana whose trail byte is a backslash
  EXPECT_EQ(editor.text(), "ab\x83\x5c");
  EXPECT_EQ(editor.caret(), 4u);
  editor.left();
  EXPECT_EQ(editor.caret(), 2u);
  // The caret moves past the x to 3, so erase removes both bytes of the katakana after it.
  typeAll(editor, "x");
  EXPECT_EQ(editor.text(), "abx\x83\x5c");
  editor.erase();
  EXPECT_EQ(editor.text(), "abx");
  typeAll(editor, "\x88\xa0");
  editor.backspace();
  EXPECT_EQ(editor.text(), "abx");
  editor.home();
  editor.right();
  editor.backspace();
  EXPECT_EQ(editor.text(), "bx");
}

TEST(ListEditor, IgnoresControlBytesAndStopsAtTheLongestReadableLabel) {
  ListEditor editor(3, std::string(254, 'a'));
  editor.end();
  typeAll(editor, "\r\x1b\x08");
  EXPECT_EQ(editor.text().size(), 254u);
  // The character is refused whole; taking only its lead byte would fit in 255 but leave half a
  // character.
  typeAll(editor, "\x82\xa0"); // would make 256 bytes
  EXPECT_EQ(editor.text().size(), 254u);
  typeAll(editor, "bc");
  EXPECT_EQ(editor.text().size(), 255u);
  EXPECT_EQ(editor.text().back(), 'b');
  EXPECT_EQ(editor.row(), 3);
}

} // namespace
