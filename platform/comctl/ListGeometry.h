#pragma once
// Where the parts of a report list lie in its client area: the header, the rows from the top row
// on, the columns, and the vertical scroll bar the rows need when they do not all fit. Plain
// arithmetic over sizes, shared by the painter and the mouse handling.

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
  ListGeometry(const ListModel& model, int clientWidth, int clientHeight, int fontHeight, bool showHeader);

  int rowHeight() const { return m_rowHeight; }
  int headerHeight() const { return m_headerHeight; }
  int clientWidth() const { return m_clientWidth; }
  int clientHeight() const { return m_clientHeight; }
  // The area rows are drawn in (the client area without the header and the scroll bar).
  RECT rowArea() const;
  RECT headerRect() const;

  // Rows that fit entirely; at least 1.
  int rowsPerPage() const;
  // The largest top row that still fills the page.
  int maximumTop() const;
  int clampTop(int top) const;
  bool hasScrollBar() const { return m_hasScrollBar; }
  RECT scrollBarRect() const;
  RECT upButtonRect() const;
  RECT downButtonRect() const;
  RECT thumbRect(int top) const;
  // The top row that puts the thumb's top at `y` (for dragging the thumb).
  int topForThumb(int y) const;

  // A row's rectangle across the row area; rows above `top` lie above the area.
  RECT rowRect(int row, int top) const;
  // The left edge and width of a column, in client coordinates.
  int columnLeft(int column) const;
  RECT cellRect(int row, int column, int top) const;
  // The column that shows sub-item 0 (the label); 0 when no column does.
  int labelColumn() const;

  // What lies under a client point.
  struct Hit {
    enum Part { NOTHING, HEADER, DIVIDER, ROW, SCROLL_UP, SCROLL_DOWN, PAGE_UP, PAGE_DOWN, THUMB } part = NOTHING;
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
  bool m_hasScrollBar;
};

} // namespace platform
