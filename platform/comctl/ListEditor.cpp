/*
 * Edits a label held as bytes in the ANSI code page, where a character takes one or two bytes. The
 * caret is a byte offset that typing, deleting and moving keep on a character boundary, found by
 * the two boundary functions. While the whole text is selected, the next printable byte or
 * deletion clears it first, and a caret move just drops the selection.
 */
#include "platform/comctl/ListEditor.h"

#include "platform/kernel/CodePage.h"

namespace platform {

// The longest label an edit accepts, as the control's reads give back no more.
constexpr std::size_t MAXIMUM_LENGTH = 255;

bool ListEditor::replaceSelection() {
  if (!m_wholeTextSelected) {
    return false;
  }
  m_wholeTextSelected = false;
  if (m_text.empty()) {
    return false;
  }
  m_text.clear();
  m_caret = 0;
  return true;
}

void ListEditor::type(unsigned char byte) {
  if (byte >= 0x20 && byte != 0x7F) {
    replaceSelection();
  }
  // A two-byte character arrives over two calls, so its lead byte waits here. The pair goes in
  // whole or not at all: at 254 bytes a single byte still fits, but a pair is dropped.
  if (m_pendingLead >= 0) {
    const char pair[2] = {static_cast<char>(m_pendingLead), static_cast<char>(byte)};
    m_pendingLead = -1;
    if (byte < 0x40 || m_text.size() + 2 > MAXIMUM_LENGTH) {
      return;
    }
    m_text.insert(m_caret, pair, 2);
    m_caret += 2;
    return;
  }
  if (CodePage::isLeadByte(byte)) {
    m_pendingLead = byte;
    return;
  }
  if (byte < 0x20 || byte == 0x7F || m_text.size() + 1 > MAXIMUM_LENGTH) {
    return;
  }
  m_text.insert(m_caret, 1, static_cast<char>(byte));
  ++m_caret;
}

// Walks from the start, since a trail byte can have a lead byte's value and looking backwards
// would be ambiguous.
std::size_t ListEditor::previousBoundary(std::size_t position) const {
  std::size_t start = 0;
  std::size_t index = 0;
  while (index < position) {
    start = index;
    index = nextBoundary(index);
  }
  return start;
}

std::size_t ListEditor::nextBoundary(std::size_t position) const {
  if (position >= m_text.size()) {
    return m_text.size();
  }
  // A lead byte ending the text counts as one byte, keeping the result within the text.
  const bool wide = CodePage::isLeadByte(static_cast<unsigned char>(m_text[position])) && position + 1 < m_text.size();
  return position + (wide ? 2 : 1);
}

void ListEditor::backspace() {
  if (replaceSelection() || m_caret == 0) {
    return;
  }
  std::size_t const start = previousBoundary(m_caret);
  m_text.erase(start, m_caret - start);
  m_caret = start;
}

void ListEditor::erase() {
  if (replaceSelection()) {
    return;
  }
  std::size_t const next = nextBoundary(m_caret);
  m_text.erase(m_caret, next - m_caret);
}

void ListEditor::left() {
  m_wholeTextSelected = false;
  m_caret = previousBoundary(m_caret);
}

void ListEditor::right() {
  m_wholeTextSelected = false;
  m_caret = nextBoundary(m_caret);
}

void ListEditor::home() {
  m_wholeTextSelected = false;
  m_caret = 0;
}

void ListEditor::placeCaret(std::size_t position) {
  m_wholeTextSelected = false;
  std::size_t boundary = 0;
  // Rounds down: with a one-byte then a two-byte character, position 2 gives caret 1.
  while (boundary < m_text.size() && nextBoundary(boundary) <= position) {
    boundary = nextBoundary(boundary);
  }
  m_caret = boundary;
}

void ListEditor::selectAll() {
  m_wholeTextSelected = true;
  m_caret = m_text.size();
}

void ListEditor::end() {
  m_wholeTextSelected = false;
  m_caret = m_text.size();
}

} // namespace platform
