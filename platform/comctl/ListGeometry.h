#pragma once
// Where the parts of a report list lie in its client area: the header, the rows from the top row
// on, the columns scrolled sideways by the horizontal offset, and the two scroll bars the rows and
// columns need when they do not fit. Plain arithmetic over sizes, shared by the painter and the
// mouse handling.

#include "platform/api/Types.h"
#include "platform/comctl/ListModel.h"

namespace platform {

class ListGeometry {
public:
  static constexpr int SCROLL_BAR_WIDTH = 16;
  static constexpr int CELL_PADDING = 6;
  // How far from a column's right edge in the header a press still grabs the edge.
  static constexpr int DIVIDER_REACH = 3;

  // `fontHeight` is the font's cell height; rows and the header are made a little taller.
  // `left` is how far the columns are scrolled to the left, in pixels; it is clamped to what the
  // columns allow. `barWidth` is the thickness of a scroll bar (larger on a screen of more dots).
  ListGeometry(const ListModel& model, int clientWidth, int clientHeight, int fontHeight, bool showHeader, int left = 0,
               int barWidth = SCROLL_BAR_WIDTH);

  int rowHeight() const { return m_rowHeight; }
  int headerHeight() const { return m_headerHeight; }
  int clientWidth() const { return m_clientWidth; }
  int clientHeight() const { return m_clientHeight; }
  int barWidth() const { return m_barWidth; }
  // The room left of and right of a cell's text.
  int padding() const { return m_padding; }
  // The area rows are drawn in (the client area without the header and the scroll bars).
  RECT rowArea() const;
  RECT headerRect() const;

  // Rows that fit entirely; at least 1.
  int rowsPerPage() const;
  // The largest top row that still fills the page.
  int maximumTop() const;
  int clampTop(int top) const;

  // The width of all columns together, and the horizontal offset.
  int columnsWidth() const;
  int left() const { return m_left; }
  // The largest offset that still fills the row area's width.
  int maximumLeft() const;
  int clampLeft(int left) const;

  bool hasScrollBar() const { return m_hasScrollBar; }
  RECT scrollBarRect() const;
  RECT upButtonRect() const;
  RECT downButtonRect() const;
  RECT thumbRect(int top) const;
  // The top row that puts the thumb's top at `y` (for dragging the thumb).
  int topForThumb(int y) const;

  bool hasHorizontalBar() const { return m_hasHorizontalBar; }
  RECT horizontalBarRect() const;
  RECT leftButtonRect() const;
  RECT rightButtonRect() const;
  RECT horizontalThumbRect() const;
  // The offset that puts the horizontal thumb's left edge at `x`.
  int leftForThumb(int x) const;

  // A row's rectangle across the row area; rows above `top` lie above the area.
  RECT rowRect(int row, int top) const;
  // The left edge of a column in client coordinates (after the horizontal offset).
  int columnLeft(int column) const;
  RECT cellRect(int row, int column, int top) const;
  // The column that shows sub-item 0 (the label); 0 when no column does.
  int labelColumn() const;
  // The box of a label edit whose text is `textWidth` wide: it starts at the label's cell and
  // grows to hold the text, up to the row area's right edge.
  RECT editBox(int row, int top, int textWidth) const;

  // What lies under a client point.
  struct Hit {
    enum Part {
      NOTHING,
      HEADER,
      DIVIDER,
      ROW,
      SCROLL_UP,
      SCROLL_DOWN,
      PAGE_UP,
      PAGE_DOWN,
      THUMB,
      SCROLL_LEFT,
      SCROLL_RIGHT,
      PAGE_LEFT,
      PAGE_RIGHT,
      HORIZONTAL_THUMB
    } part = NOTHING;
    int row = -1;    // for ROW
    int column = -1; // for ROW and HEADER (-1 beyond the last column); for DIVIDER the column it ends
  };
  Hit hitTest(POINT point, int top) const;

private:
  const ListModel& m_model;
  int m_clientWidth;
  int m_clientHeight;
  int m_rowHeight;
  int m_headerHeight;
  int m_barWidth;
  int m_padding;
  bool m_hasScrollBar = false;
  bool m_hasHorizontalBar = false;
  int m_left = 0;
};

} // namespace platform
