/*
 * Draws a list into a device context from the geometry's rectangles and the model's texts and
 * states, skipping parts that lie outside the dirty rectangle. The layers go in a fixed order,
 * later ones over earlier ones: the background, the header, row by row the selection band and the
 * cell texts, the label edit, then the scroll bars. The helpers draw with whatever font,
 * background mode and text colour the context holds, so these are set before the helpers run and
 * the old ones are put back at the end.
 */
#include "platform/comctl/ListPainter.h"

#include <algorithm>

namespace platform {

namespace {

// A solid brush for one paint, deleted with it.
class SolidBrush {
public:
  explicit SolidBrush(COLORREF colour) : m_brush(CreateSolidBrush(colour)) {}
  ~SolidBrush() { DeleteObject(m_brush); }
  // A copy would delete the same handle a second time.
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
  // The low two bits hold the justification; other format bits are ignored, and anything but right
  // or centre is drawn to the left.
  switch (format & 3) {
  case LVCFMT_RIGHT:
    return DT_RIGHT;
  case LVCFMT_CENTER:
    return DT_CENTER;
  default:
    return DT_LEFT;
  }
}

void drawCellText(HDC context, std::string_view text, RECT cell, int format, int padding) {
  if (text.empty()) {
    return;
  }
  cell.left += padding;
  cell.right -= padding;
  // With a padding of 6, a cell 12 pixels wide or less has no room left and draws nothing.
  if (cell.right <= cell.left) {
    return;
  }
  // DT_NOPREFIX keeps an ampersand in a text as a character instead of an underline mark, and the
  // ellipsis shows that a text was cut.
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
    // Widths are never negative, so the columns run from left to right and the remaining ones lie
    // outside too. One wholly scrolled off the left is only skipped.
    if (cell.left >= header.right) {
      break;
    }
    if (cell.right <= header.left) {
      continue;
    }
    drawCellText(context, model.column(column).text, cell, model.column(column).format, geometry.padding());
    RECT const separator{cell.right - 1, header.top + 3, cell.right, header.bottom - 4};
    FillRect(context, &separator, line);
  }
}

// The small triangle of a scroll-bar button: `dx`, `dy` is the way it points.
void paintArrow(HDC context, const RECT& button, int dx, int dy) {
  SolidBrush arrow(ListPainter::SCROLL_ARROW);
  const int centreX = (button.left + button.right) / 2;
  const int centreY = (button.top + button.bottom) / 2;
  // A 16-pixel button gives 4 lines, 1, 3, 5 and 7 pixels long. For the up arrow they lie at
  // centreY - 2 to centreY + 1, the shortest on top.
  const int size = std::max<int>((button.right - button.left) / 4, 2);
  for (int i = 0; i < size; ++i) {
    // Line i is i pixels from the point, 2i + 1 long, across the way the arrow points.
    const int along = (size / 2) - i;
    RECT const line = dx == 0 ? RECT{centreX - i, centreY + along * dy, centreX + i + 1, centreY + along * dy + 1}
                              : RECT{centreX + along * dx, centreY - i, centreX + along * dx + 1, centreY + i + 1};
    FillRect(context, &line, arrow);
  }
}

void paintScrollBar(HDC context, const ListGeometry& geometry, int top) {
  fill(context, geometry.scrollBarRect(), ListPainter::SCROLL_TRACK);
  RECT thumb = geometry.thumbRect(top);
  // The painted thumb is 2 pixels narrower on each side than the one hitTest answers for.
  thumb.left += 2;
  thumb.right -= 2;
  fill(context, thumb, ListPainter::SCROLL_THUMB);
  paintArrow(context, geometry.upButtonRect(), 0, -1);
  paintArrow(context, geometry.downButtonRect(), 0, 1);
}

void paintHorizontalBar(HDC context, const ListGeometry& geometry) {
  fill(context, geometry.horizontalBarRect(), ListPainter::SCROLL_TRACK);
  RECT thumb = geometry.horizontalThumbRect();
  thumb.top += 2;
  thumb.bottom -= 2;
  fill(context, thumb, ListPainter::SCROLL_THUMB);
  paintArrow(context, geometry.leftButtonRect(), -1, 0);
  paintArrow(context, geometry.rightButtonRect(), 1, 0);
  // The square where the two bars meet belongs to neither rectangle, so it is filled here.
  if (geometry.hasScrollBar()) {
    RECT const bar = geometry.horizontalBarRect();
    fill(context, RECT{bar.right, bar.top, geometry.clientWidth(), bar.bottom}, ListPainter::SCROLL_TRACK);
  }
}

} // namespace

void ListPainter::paintEdit(HDC context, const ListEditor& editor, const RECT& box, bool active) {
  const std::string& text = editor.text();
  SIZE whole{};
  // Widths depend on the font selected in the context, which must be the one the box was measured
  // with.
  GetTextExtentPoint32A(context, text.data(), static_cast<int>(text.size()), &whole);
  fill(context, box, RGB(0, 0, 0));
  RECT inner{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
  fill(context, inner, BACKGROUND);
  SetTextColor(context, TEXT);
  // The text starts left of the box by the editor's scroll; the box's inside clips it.
  RECT const clip{inner.left + 1, inner.top, inner.right - 1, inner.bottom};
  // This matches the 8 pixels editBox adds to the text's width: in a box from 0 to 98, an
  // unscrolled text of 90 starts at 4 and ends at 94, and the clip ends at 96, which leaves room
  // for the caret.
  const int textLeft = inner.left + 3 - editor.scroll();
  const bool selection = editor.wholeTextSelected() && !text.empty();
  if (selection) {
    RECT const selected{std::max<LONG>(textLeft, clip.left), inner.top + 1,
                        std::min<LONG>(textLeft + whole.cx, clip.right), inner.bottom - 1};
    fill(context, selected, active ? SELECTION : INACTIVE_SELECTION);
    SetTextColor(context, active ? SELECTION_TEXT : TEXT);
  }
  TEXTMETRICA metrics{};
  GetTextMetricsA(context, &metrics);
  const int textTop = inner.top + (inner.bottom - inner.top - metrics.tmHeight) / 2;
  ExtTextOutA(context, textLeft, textTop, ETO_CLIPPED, &clip, text.data(), static_cast<UINT>(text.size()), nullptr);
  if (!selection) {
    SIZE before{};
    GetTextExtentPoint32A(context, text.data(), static_cast<int>(editor.caret()), &before);
    const int caretX = textLeft + before.cx;
    if (active && caretX >= clip.left && caretX < clip.right) {
      RECT const caret{caretX, inner.top + 2, caretX + 1, inner.bottom - 2};
      fill(context, caret, TEXT);
    }
  }
}

void ListPainter::paint(HDC context, const RECT& dirty, const ListModel& model, const ListGeometry& geometry,
                        const ListViewState& state) {
  HGDIOBJ const previousFont = state.font ? SelectObject(context, state.font) : nullptr;
  // Transparent text leaves the selection band behind it visible.
  const int previousMode = SetBkMode(context, TRANSPARENT);
  COLORREF const previousColour = GetTextColor(context);

  RECT const area = geometry.rowArea();
  RECT rows{area.left, area.top, area.right, area.bottom};
  if (meets(rows, dirty)) {
    RECT part{std::max(rows.left, dirty.left), std::max(rows.top, dirty.top), std::min(rows.right, dirty.right),
              std::min(rows.bottom, dirty.bottom)};
    fill(context, part, BACKGROUND);
  }
  if (geometry.headerHeight() > 0 && meets(geometry.headerRect(), dirty)) {
    paintHeader(context, model, geometry);
  }

  const bool showSelection = state.focused || state.showSelectionAlways;
  // Starts at the row under the top of the dirty rectangle: with a header of 20, rows of 16 and
  // dirty.top 60, that is two rows past state.top. A dirty rectangle that begins in the header can
  // give a negative count, hence the limit at 0.
  const int first = state.top + std::max<int>((dirty.top - area.top) / geometry.rowHeight(), 0);
  for (int row = first; row < model.itemCount(); ++row) {
    RECT const rowBox = geometry.rowRect(row, state.top);
    if (rowBox.top >= std::min(dirty.bottom, area.bottom)) {
      break;
    }
    if (!meets(rowBox, dirty)) {
      continue;
    }
    const bool selected = showSelection && (model.state(row) & LVIS_SELECTED);
    if (selected) {
      // The whole row shows the selection, clipped to the row area.
      RECT band{rowBox.left, std::max(rowBox.top, area.top),
                std::min<LONG>(rowBox.right, geometry.columnLeft(model.columnCount())),
                std::min(rowBox.bottom, area.bottom)};
      // Without columns the limit above is the left edge, which would leave the band no width.
      if (model.columnCount() == 0) {
        band.right = rowBox.right;
      }
      fill(context, band, state.focused ? SELECTION : INACTIVE_SELECTION);
    }
    SetTextColor(context, selected && state.focused ? SELECTION_TEXT : TEXT);
    if (model.columnCount() == 0) {
      drawCellText(context, model.text(row, 0), rowBox, LVCFMT_LEFT, geometry.padding());
      continue;
    }
    for (int column = 0; column < model.columnCount(); ++column) {
      RECT cell = geometry.cellRect(row, column, state.top);
      if (cell.left >= area.right) {
        break;
      }
      if (cell.right <= area.left) {
        continue;
      }
      // The right side is cut so that the ellipsis falls where the row area ends. The left side is
      // not, so a text scrolls along with its column.
      cell.right = std::min(cell.right, area.right);
      cell.top = std::max(cell.top, area.top);
      if (!meets(cell, dirty)) {
        continue;
      }
      const ListModel::Column& description = model.column(column);
      drawCellText(context, model.text(row, description.subItem), cell, description.format, geometry.padding());
    }
  }
  // Drawn after the rows, so that the box covers the label's own text. It is left out when its row
  // no longer exists, is scrolled above the area or starts below the area's bottom.
  if (state.editor && model.hasRow(state.editor->row())) {
    RECT const rowBox = geometry.rowRect(state.editor->row(), state.top);
    if (rowBox.top >= area.top && rowBox.bottom <= area.bottom + geometry.rowHeight()) {
      SIZE whole{};
      const std::string& text = state.editor->text();
      GetTextExtentPoint32A(context, text.data(), static_cast<int>(text.size()), &whole);
      paintEdit(context, *state.editor, geometry.editBox(state.editor->row(), state.top, whole.cx), state.focused);
    }
  }
  // The bars go last: the text of a row cut by the bottom edge may reach into the lower one.
  if (geometry.hasScrollBar() && meets(geometry.scrollBarRect(), dirty)) {
    paintScrollBar(context, geometry, state.top);
  }
  // Any redrawn row may have spilled over this bar, so it is painted again even when it was not
  // dirty itself.
  if (geometry.hasHorizontalBar() && (meets(geometry.horizontalBarRect(), dirty) || meets(rows, dirty))) {
    paintHorizontalBar(context, geometry);
  }

  SetTextColor(context, previousColour);
  SetBkMode(context, previousMode);
  if (previousFont) {
    SelectObject(context, previousFont);
  }
}

} // namespace platform
