/*
 * Turns the sizes of the client area, the font and the columns into rectangles, and mouse points
 * back into rows, columns and scroll positions. The constructor settles the row height, which bars
 * show and the clamped horizontal offset; the methods work out the rest from these on demand, so
 * painting and hit testing agree. Item and column counts are read from the model at each call but
 * the bars are not, so a geometry serves only while its model keeps its rows and columns. The top
 * row is not kept here: the caller passes it in.
 */
#include "platform/comctl/ListGeometry.h"

#include <algorithm>

namespace platform {

namespace {

// The left and top edges count as inside, the right and bottom ones do not, so two rectangles that
// share an edge never both claim a point.
bool inside(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// A thumb along a track of `track` pixels that shows `page` of `total` units from `position` on,
// where `range` is the largest position. Answers the thumb's offset and length along the track.
struct ThumbSpan {
  int offset;
  int length;
};

ThumbSpan thumbSpan(int track, int page, int total, int position, int range) {
  track = std::max(track, 0);
  // The length is the visible share of the track, but at least 8 pixels, or the whole track when
  // that is shorter. The products are taken in 64 bits because a long list could overflow an int.
  // A track of 100 with a page of 10 out of 50 gives a length of 20; position 20 in a range of 40
  // then gives the offset 80 * 20 / 40 = 40.
  const int length = std::clamp(static_cast<int>(static_cast<long long>(track) * page / std::max(total, 1)),
                                std::min(8, track), track);
  const int offset = range <= 0 ? 0 : static_cast<int>(static_cast<long long>(track - length) * position / range);
  return ThumbSpan{offset, length};
}

// The position that puts the thumb's start `offset` pixels along the track.
int positionForOffset(int track, int length, int offset, int range) {
  const int free = track - length;
  // A thumb that fills its track cannot move; leaving here also keeps the division below from
  // dividing by zero.
  if (free <= 0 || range <= 0) {
    return 0;
  }
  offset = std::clamp(offset, 0, free);
  // Half of the free room is added to round to the nearest position: with 80 free pixels and a
  // range of 40, offset 41 gives (1640 + 40) / 80 = 21, where plain division would give 20.
  return static_cast<int>((static_cast<long long>(offset) * range + free / 2) / free);
}

} // namespace

ListGeometry::ListGeometry(const ListModel& model, int clientWidth, int clientHeight, int fontHeight, bool showHeader,
                           int left, int barWidth)
    : m_model(model), m_clientWidth(std::max(clientWidth, 0)), m_clientHeight(std::max(clientHeight, 0)),
      m_rowHeight(std::max(fontHeight, 1) + 4), m_headerHeight(showHeader ? std::max(fontHeight, 1) + 8 : 0),
      m_barWidth(std::max(barWidth, 1)), m_padding(CELL_PADDING * std::max(barWidth, 1) / SCROLL_BAR_WIDTH) {
  // Each bar takes room from the other's direction, so a second look settles what the first
  // bar's room changed.
  const int rowsHeight = model.itemCount() * m_rowHeight;
  const int columns = columnsWidth();
  // With 16-pixel bars, no header, a client of 200 by 100, six rows of 16 pixels (96) and columns
  // 210 wide, the first pass finds only the horizontal bar needed. That leaves 84 pixels of
  // height, so the second pass adds the vertical bar.
  for (int pass = 0; pass < 2; ++pass) {
    const int height = m_clientHeight - m_headerHeight - (m_hasHorizontalBar ? m_barWidth : 0);
    m_hasScrollBar = rowsHeight > height && m_clientWidth > m_barWidth;
    const int width = m_clientWidth - (m_hasScrollBar ? m_barWidth : 0);
    m_hasHorizontalBar = columns > width && m_clientHeight > m_headerHeight + m_barWidth;
  }
  // Comes last because the largest offset depends on the row area, which the vertical bar narrows.
  m_left = clampLeft(left);
}

RECT ListGeometry::rowArea() const {
  return RECT{0, m_headerHeight, m_clientWidth - (m_hasScrollBar ? m_barWidth : 0),
              std::max(m_clientHeight - (m_hasHorizontalBar ? m_barWidth : 0), m_headerHeight)};
}

RECT ListGeometry::headerRect() const {
  return RECT{0, 0, m_clientWidth - (m_hasScrollBar ? m_barWidth : 0), m_headerHeight};
}

int ListGeometry::rowsPerPage() const {
  RECT const area = rowArea();
  return std::max((area.bottom - area.top) / m_rowHeight, 1);
}

int ListGeometry::maximumTop() const { return std::max(m_model.itemCount() - rowsPerPage(), 0); }

int ListGeometry::clampTop(int top) const { return std::clamp(top, 0, maximumTop()); }

int ListGeometry::columnsWidth() const {
  int width = 0;
  for (int i = 0; i < m_model.columnCount(); ++i) {
    width += m_model.column(i).width;
  }
  return width;
}

int ListGeometry::maximumLeft() const {
  RECT const area = rowArea();
  return std::max(columnsWidth() - static_cast<int>(area.right - area.left), 0);
}

int ListGeometry::clampLeft(int left) const { return std::clamp(left, 0, maximumLeft()); }

RECT ListGeometry::scrollBarRect() const {
  if (!m_hasScrollBar) {
    return RECT{0, 0, 0, 0};
  }
  return RECT{m_clientWidth - m_barWidth, 0, m_clientWidth, m_clientHeight - (m_hasHorizontalBar ? m_barWidth : 0)};
}

RECT ListGeometry::upButtonRect() const {
  RECT bar = scrollBarRect();
  // On a bar shorter than two buttons the two overlap; hitTest asks for this one first, so it wins
  // there.
  bar.bottom = std::min<LONG>(bar.top + m_barWidth, bar.bottom);
  return bar;
}

RECT ListGeometry::downButtonRect() const {
  RECT bar = scrollBarRect();
  bar.top = std::max<LONG>(bar.bottom - m_barWidth, bar.top);
  return bar;
}

RECT ListGeometry::thumbRect(int top) const {
  if (!m_hasScrollBar) {
    return RECT{0, 0, 0, 0};
  }
  RECT const bar = scrollBarRect();
  const int trackTop = bar.top + m_barWidth;
  const int track = static_cast<int>(bar.bottom - bar.top) - 2 * m_barWidth;
  const ThumbSpan span = thumbSpan(track, rowsPerPage(), std::max(m_model.itemCount(), 1), clampTop(top), maximumTop());
  return RECT{bar.left, trackTop + span.offset, bar.right, trackTop + span.offset + span.length};
}

int ListGeometry::topForThumb(int y) const {
  RECT const bar = scrollBarRect();
  // With top 0 the thumb stands at the start of the track, so its top is the zero point for `y`.
  RECT const thumb = thumbRect(0);
  const int track = std::max<int>(bar.bottom - bar.top - 2 * m_barWidth, 0);
  return clampTop(positionForOffset(track, thumb.bottom - thumb.top, y - thumb.top, maximumTop()));
}

RECT ListGeometry::horizontalBarRect() const {
  if (!m_hasHorizontalBar) {
    return RECT{0, 0, 0, 0};
  }
  return RECT{0, m_clientHeight - m_barWidth, m_clientWidth - (m_hasScrollBar ? m_barWidth : 0), m_clientHeight};
}

RECT ListGeometry::leftButtonRect() const {
  RECT bar = horizontalBarRect();
  bar.right = std::min<LONG>(bar.left + m_barWidth, bar.right);
  return bar;
}

RECT ListGeometry::rightButtonRect() const {
  RECT bar = horizontalBarRect();
  bar.left = std::max<LONG>(bar.right - m_barWidth, bar.left);
  return bar;
}

RECT ListGeometry::horizontalThumbRect() const {
  if (!m_hasHorizontalBar) {
    return RECT{0, 0, 0, 0};
  }
  RECT const bar = horizontalBarRect();
  RECT const area = rowArea();
  const int trackLeft = bar.left + m_barWidth;
  const int track = static_cast<int>(bar.right - bar.left) - 2 * m_barWidth;
  const ThumbSpan span = thumbSpan(track, area.right - area.left, columnsWidth(), m_left, maximumLeft());
  return RECT{trackLeft + span.offset, bar.top, trackLeft + span.offset + span.length, bar.bottom};
}

int ListGeometry::leftForThumb(int x) const {
  RECT const bar = horizontalBarRect();
  RECT const thumb = horizontalThumbRect();
  // The thumb's rectangle already includes the current offset, so `x` is measured from the start
  // of the track and only the thumb's length is used.
  const int trackLeft = bar.left + m_barWidth;
  const int track = std::max<int>(bar.right - bar.left - 2 * m_barWidth, 0);
  return clampLeft(positionForOffset(track, thumb.right - thumb.left, x - trackLeft, maximumLeft()));
}

RECT ListGeometry::rowRect(int row, int top) const {
  RECT const area = rowArea();
  const int y = area.top + (row - top) * m_rowHeight;
  return RECT{area.left, y, area.right, y + m_rowHeight};
}

int ListGeometry::columnLeft(int column) const {
  // An index equal to the column count gives the right end of the last column, which hitTest and
  // the painter rely on. With widths 50 and 80 and an offset of 30, column 1 starts at 20 and
  // index 2 gives 100.
  int left = -m_left;
  for (int i = 0; i < column && i < m_model.columnCount(); ++i) {
    left += m_model.column(i).width;
  }
  return left;
}

RECT ListGeometry::cellRect(int row, int column, int top) const {
  RECT cell = rowRect(row, top);
  cell.left = columnLeft(column);
  cell.right = cell.left + (column < m_model.columnCount() ? m_model.column(column).width : 0);
  return cell;
}

int ListGeometry::labelColumn() const {
  for (int i = 0; i < m_model.columnCount(); ++i) {
    if (m_model.column(i).subItem == 0) {
      return i;
    }
  }
  return 0;
}

RECT ListGeometry::editBox(int row, int top, int textWidth) const {
  RECT const area = rowArea();
  RECT box = m_model.columnCount() > 0 ? cellRect(row, labelColumn(), top) : rowRect(row, top);
  box.left = std::max<LONG>(box.left + 2, area.left);
  // Room for the frame, the text's margins and the caret after the last character.
  const int wanted = textWidth + 8;
  // For a cell from 0 to 60 and a text 90 wide the box runs from 2 to 100. The cut at the row area
  // comes last and so outranks the 40-pixel minimum.
  box.right = std::max<LONG>({box.right, box.left + 40, box.left + wanted});
  box.right = std::min(box.right, area.right);
  return box;
}

// The bars are tried first, then the header, then the rows. A point in the corner between the two
// bars, or below the last row, stays NOTHING.
ListGeometry::Hit ListGeometry::hitTest(POINT point, int top) const {
  Hit hit;
  if (m_hasScrollBar && inside(scrollBarRect(), point)) {
    RECT const thumb = thumbRect(top);
    if (inside(upButtonRect(), point)) {
      hit.part = Hit::SCROLL_UP;
    } else if (inside(downButtonRect(), point)) {
      hit.part = Hit::SCROLL_DOWN;
    } else if (point.y < thumb.top) {
      hit.part = Hit::PAGE_UP;
    } else if (point.y >= thumb.bottom) {
      hit.part = Hit::PAGE_DOWN;
    } else {
      hit.part = Hit::THUMB;
    }
    return hit;
  }
  if (m_hasHorizontalBar && inside(horizontalBarRect(), point)) {
    RECT const thumb = horizontalThumbRect();
    if (inside(leftButtonRect(), point)) {
      hit.part = Hit::SCROLL_LEFT;
    } else if (inside(rightButtonRect(), point)) {
      hit.part = Hit::SCROLL_RIGHT;
    } else if (point.x < thumb.left) {
      hit.part = Hit::PAGE_LEFT;
    } else if (point.x >= thumb.right) {
      hit.part = Hit::PAGE_RIGHT;
    } else {
      hit.part = Hit::HORIZONTAL_THUMB;
    }
    return hit;
  }
  int column = -1;
  for (int i = 0, left = -m_left; i < m_model.columnCount(); ++i) {
    const int width = m_model.column(i).width;
    if (point.x >= left && point.x < left + width) {
      column = i;
      break;
    }
    left += width;
  }
  if (inside(headerRect(), point)) {
    // The last edge within reach wins, so that a column narrowed to nothing can be widened again.
    const int reach = DIVIDER_REACH * m_barWidth / SCROLL_BAR_WIDTH;
    for (int i = m_model.columnCount() - 1; i >= 0; --i) {
      const int edge = columnLeft(i + 1);
      if (point.x >= edge - reach && point.x <= edge + reach) {
        hit.part = Hit::DIVIDER;
        hit.column = i;
        return hit;
      }
    }
    hit.part = Hit::HEADER;
    hit.column = column;
    return hit;
  }
  RECT const area = rowArea();
  if (!inside(area, point)) {
    return hit;
  }
  // The point is inside the area here, so the difference is never negative. With a header of 20,
  // rows of 16 and top 5, y 52 gives 5 + 32 / 16 = 7.
  const int row = top + (point.y - area.top) / m_rowHeight;
  if (row < m_model.itemCount()) {
    hit.part = Hit::ROW;
    hit.row = row;
    hit.column = column;
  }
  return hit;
}

} // namespace platform
