#pragma once
// The text of an in-place label edit and its caret, in CP932 bytes. The caret always stands
// between whole characters: a double-byte character is entered, stepped over and erased as one.
// Characters arrive one byte at a time (WM_CHAR), so a lead byte waits for its trail byte.
// An edit opens with the whole label selected: the first character typed, or an erase, replaces
// it, while a caret movement or a click that places the caret keeps it.
//
// The box may be narrower than the text; `scroll` is how many pixels of the text lie left of the
// box, kept by the control so that the caret stays in view.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

class ListEditor {
public:
  ListEditor(int row, std::string_view text) : m_row(row), m_text(text), m_caret(m_text.size()) {}

  int row() const { return m_row; }
  void setRow(int row) { m_row = row; }
  const std::string& text() const { return m_text; }
  std::size_t caret() const { return m_caret; }
  bool wholeTextSelected() const { return m_wholeTextSelected; }

  // One byte of typed text; control bytes are ignored.
  void type(unsigned char byte);
  void backspace();
  void erase(); // the character after the caret
  void left();
  void right();
  void home();
  void end();
  // Selects the whole text again, the caret at its end.
  void selectAll();
  // Puts the caret at a character boundary at or before `position` (a click in the box).
  void placeCaret(std::size_t position);
  // The boundary after the character at `position` (the end of the text at most).
  std::size_t nextBoundary(std::size_t position) const;

  int scroll() const { return m_scroll; }
  void setScroll(int scroll) { m_scroll = scroll; }

private:
  // The start of the character that ends at `position`.
  std::size_t previousBoundary(std::size_t position) const;
  // Drops the selected text, if any; true when it did.
  bool replaceSelection();

  int m_row;
  std::string m_text;
  std::size_t m_caret;
  int m_pendingLead = -1;
  bool m_wholeTextSelected = true;
  int m_scroll = 0;
};

} // namespace platform
