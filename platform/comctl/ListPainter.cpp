#include "platform/comctl/ListPainter.h"

#include <algorithm>

namespace platform {

namespace {

// A solid brush for one paint, deleted with it.
class SolidBrush {
public:
  explicit SolidBrush(COLORREF colour) : m_brush(CreateSolidBrush(colour)) {}
  ~SolidBrush() { DeleteObject(m_brush); }
  SolidBrush(const SolidBrush&) = delete;
  SolidBrush& operator=(const SolidBrush&) = delete;
  operator HBRUSH() const { return m_brush; }

private:
  HBRUSH m_brush;
};

bool meets(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void fill(HDC context, RECT rect, COLORREF colour) {
  SolidBrush brush(colour);
  FillRect(context, &rect, brush);
}

UINT alignment(int format) {
  switch (format & 3) {
  case LVCFMT_RIGHT:
    return DT_RIGHT;
  case LVCFMT_CENTER:
    return DT_CENTER;
  default:
    return DT_LEFT;
  }
}

void drawCellText(HDC context, std::string_view text, RECT cell, int format) {
  if (text.empty())
    return;
  cell.left += ListGeometry::CELL_PADDING;
  cell.right -= ListGeometry::CELL_PADDING;
  if (cell.right <= cell.left)
    return;
  DrawTextA(context, text.data(), static_cast<int>(text.size()), &cell,
            alignment(format) | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void paintHeader(HDC context, const ListModel& model, const ListGeometry& geometry) {
  RECT const header = geometry.headerRect();
  fill(context, header, ListPainter::HEADER_FACE);
  SetTextColor(context, ListPainter::TEXT);
  SolidBrush line(ListPainter::HEADER_LINE);
  RECT const bottom{header.left, header.bottom - 1, header.right, header.bottom};
  FillRect(context, &bottom, line);
  for (int column = 0; column < model.columnCount(); ++column) {
    RECT cell{geometry.columnLeft(column), header.top, geometry.columnLeft(column + 1), header.bottom - 1};
    if (cell.left >= header.right)
      break;
    drawCellText(context, model.column(column).text, cell, model.column(column).format);
    RECT const separator{cell.right - 1, header.top + 3, cell.right, header.bottom - 4};
    FillRect(context, &separator, line);
  }
}

void paintEditor(HDC context, const ListEditor& editor, const ListModel& model, const ListGeometry& geometry,
                 const ListViewState& state) {
  int const column = geometry.labelColumn();
  RECT box = model.columnCount() > 0 ? geometry.cellRect(editor.row(), column, state.top)
                                     : geometry.rowRect(editor.row(), state.top);
  RECT const area = geometry.rowArea();
  box.left = std::max(box.left + 2, area.left);
  box.right = std::min(std::max(box.right, box.left + 40), area.right);
  fill(context, box, RGB(0, 0, 0));
  RECT inner{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
  fill(context, inner, ListPainter::BACKGROUND);
  SetTextColor(context, ListPainter::TEXT);
  RECT textBox{inner.left + 3, inner.top, inner.right - 2, inner.bottom};
  const std::string& text = editor.text();
  if (editor.wholeTextSelected() && !text.empty()) {
    SIZE extent{};
    GetTextExtentPoint32A(context, text.data(), static_cast<int>(text.size()), &extent);
    RECT const selected{textBox.left, inner.top + 1, std::min<LONG>(textBox.left + extent.cx, textBox.right), inner.bottom - 1};
    fill(context, selected, state.focused ? ListPainter::SELECTION : ListPainter::INACTIVE_SELECTION);
    SetTextColor(context, state.focused ? ListPainter::SELECTION_TEXT : ListPainter::TEXT);
  }
  DrawTextA(context, text.data(), static_cast<int>(text.size()), &textBox, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (editor.wholeTextSelected())
    return;
  SIZE before{};
  GetTextExtentPoint32A(context, text.data(), static_cast<int>(editor.caret()), &before);
  int const caretX = textBox.left + before.cx;
  if (state.focused && caretX < textBox.right) {
    RECT const caret{caretX, inner.top + 2, caretX + 1, inner.bottom - 2};
    fill(context, caret, ListPainter::TEXT);
  }
}

void paintScrollBar(HDC context, const ListGeometry& geometry, int top) {
  fill(context, geometry.scrollBarRect(), ListPainter::SCROLL_TRACK);
  RECT thumb = geometry.thumbRect(top);
  thumb.left += 2;
  thumb.right -= 2;
  fill(context, thumb, ListPainter::SCROLL_THUMB);
  // Small triangles on the two buttons.
  SolidBrush arrow(ListPainter::SCROLL_ARROW);
  RECT const up = geometry.upButtonRect();
  RECT const down = geometry.downButtonRect();
  int const centre = (up.left + up.right) / 2;
  for (int i = 0; i < 4; ++i) {
    RECT const upLine{centre - i, up.top + 6 + i, centre + i + 1, up.top + 7 + i};
    RECT const downLine{centre - i, down.bottom - 7 - i, centre + i + 1, down.bottom - 6 - i};
    FillRect(context, &upLine, arrow);
    FillRect(context, &downLine, arrow);
  }
}

} // namespace

void ListPainter::paint(HDC context, const RECT& dirty, const ListModel& model, const ListGeometry& geometry,
                        const ListViewState& state) {
  HGDIOBJ const previousFont = state.font ? SelectObject(context, state.font) : nullptr;
  int const previousMode = SetBkMode(context, TRANSPARENT);
  COLORREF const previousColour = GetTextColor(context);

  RECT const area = geometry.rowArea();
  RECT rows{area.left, area.top, area.right, area.bottom};
  if (meets(rows, dirty)) {
    RECT part{std::max(rows.left, dirty.left), std::max(rows.top, dirty.top), std::min(rows.right, dirty.right),
              std::min(rows.bottom, dirty.bottom)};
    fill(context, part, BACKGROUND);
  }
  if (geometry.headerHeight() > 0 && meets(geometry.headerRect(), dirty))
    paintHeader(context, model, geometry);

  bool const showSelection = state.focused || state.showSelectionAlways;
  int const first = state.top + std::max<int>((dirty.top - area.top) / geometry.rowHeight(), 0);
  for (int row = first; row < model.itemCount(); ++row) {
    RECT const rowBox = geometry.rowRect(row, state.top);
    if (rowBox.top >= std::min(dirty.bottom, area.bottom))
      break;
    if (!meets(rowBox, dirty))
      continue;
    bool const selected = showSelection && (model.state(row) & LVIS_SELECTED);
    if (selected) {
      // The whole row shows the selection, clipped to the row area.
      RECT band{rowBox.left, std::max(rowBox.top, area.top), std::min<LONG>(rowBox.right, geometry.columnLeft(model.columnCount())),
                rowBox.bottom};
      if (model.columnCount() == 0)
        band.right = rowBox.right;
      fill(context, band, state.focused ? SELECTION : INACTIVE_SELECTION);
    }
    SetTextColor(context, selected && state.focused ? SELECTION_TEXT : TEXT);
    if (model.columnCount() == 0) {
      drawCellText(context, model.text(row, 0), rowBox, LVCFMT_LEFT);
      continue;
    }
    for (int column = 0; column < model.columnCount(); ++column) {
      RECT cell = geometry.cellRect(row, column, state.top);
      if (cell.left >= area.right)
        break;
      cell.right = std::min(cell.right, area.right);
      cell.top = std::max(cell.top, area.top);
      if (!meets(cell, dirty))
        continue;
      const ListModel::Column& description = model.column(column);
      drawCellText(context, model.text(row, description.subItem), cell, description.format);
    }
  }
  if (state.editor && model.hasRow(state.editor->row())) {
    RECT const rowBox = geometry.rowRect(state.editor->row(), state.top);
    if (rowBox.top >= area.top && rowBox.bottom <= area.bottom + geometry.rowHeight())
      paintEditor(context, *state.editor, model, geometry, state);
  }
  if (geometry.hasScrollBar() && meets(geometry.scrollBarRect(), dirty))
    paintScrollBar(context, geometry, state.top);

  SetTextColor(context, previousColour);
  SetBkMode(context, previousMode);
  if (previousFont)
    SelectObject(context, previousFont);
}

} // namespace platform

