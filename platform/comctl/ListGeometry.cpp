#include "platform/comctl/ListGeometry.h"

#include <algorithm>

namespace platform {

namespace {

bool inside(const RECT& rect, POINT point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

} // namespace

ListGeometry::ListGeometry(const ListModel& model, int clientWidth, int clientHeight, int fontHeight, bool showHeader)
    : m_model(model), m_clientWidth(std::max(clientWidth, 0)), m_clientHeight(std::max(clientHeight, 0)),
      m_rowHeight(std::max(fontHeight, 1) + 4), m_headerHeight(showHeader ? std::max(fontHeight, 1) + 8 : 0) {
  int const available = m_clientHeight - m_headerHeight;
  m_hasScrollBar = model.itemCount() * m_rowHeight > available && m_clientWidth > SCROLL_BAR_WIDTH;
}

RECT ListGeometry::rowArea() const {
  return RECT{0, m_headerHeight, m_clientWidth - (m_hasScrollBar ? SCROLL_BAR_WIDTH : 0), m_clientHeight};
}

RECT ListGeometry::headerRect() const {
  return RECT{0, 0, m_clientWidth - (m_hasScrollBar ? SCROLL_BAR_WIDTH : 0), m_headerHeight};
}

int ListGeometry::rowsPerPage() const {
  return std::max((m_clientHeight - m_headerHeight) / m_rowHeight, 1);
}

int ListGeometry::maximumTop() const { return std::max(m_model.itemCount() - rowsPerPage(), 0); }

int ListGeometry::clampTop(int top) const { return std::clamp(top, 0, maximumTop()); }

RECT ListGeometry::scrollBarRect() const {
  if (!m_hasScrollBar)
    return RECT{0, 0, 0, 0};
  return RECT{m_clientWidth - SCROLL_BAR_WIDTH, 0, m_clientWidth, m_clientHeight};
}

RECT ListGeometry::upButtonRect() const {
  RECT bar = scrollBarRect();
  bar.bottom = std::min<LONG>(bar.top + SCROLL_BAR_WIDTH, bar.bottom);
  return bar;
}

RECT ListGeometry::downButtonRect() const {
  RECT bar = scrollBarRect();
  bar.top = std::max<LONG>(bar.bottom - SCROLL_BAR_WIDTH, bar.top);
  return bar;
}

RECT ListGeometry::thumbRect(int top) const {
  if (!m_hasScrollBar)
    return RECT{0, 0, 0, 0};
  RECT const bar = scrollBarRect();
  int const trackTop = bar.top + SCROLL_BAR_WIDTH;
  int const track = std::max<int>(bar.bottom - SCROLL_BAR_WIDTH - trackTop, 0);
  int const rows = std::max(m_model.itemCount(), 1);
  int const length = std::clamp(track * rowsPerPage() / rows, std::min(8, track), track);
  int const range = maximumTop();
  int const offset = range == 0 ? 0 : (track - length) * clampTop(top) / range;
  return RECT{bar.left, trackTop + offset, bar.right, trackTop + offset + length};
}

int ListGeometry::topForThumb(int y) const {
  RECT const thumb = thumbRect(0);
  int const track = std::max<int>(scrollBarRect().bottom - 2 * SCROLL_BAR_WIDTH, 0);
  int const length = thumb.bottom - thumb.top;
  int const free = track - length;
  if (free <= 0)
    return 0;
  int const offset = std::clamp<int>(y - thumb.top, 0, free);
  return clampTop((offset * maximumTop() + free / 2) / free);
}

RECT ListGeometry::rowRect(int row, int top) const {
  RECT const area = rowArea();
  int const y = area.top + (row - top) * m_rowHeight;
  return RECT{area.left, y, area.right, y + m_rowHeight};
}

int ListGeometry::columnLeft(int column) const {
  int left = 0;
  for (int i = 0; i < column && i < m_model.columnCount(); ++i)
    left += m_model.column(i).width;
  return left;
}

RECT ListGeometry::cellRect(int row, int column, int top) const {
  RECT cell = rowRect(row, top);
  cell.left = columnLeft(column);
  cell.right = cell.left + (column < m_model.columnCount() ? m_model.column(column).width : 0);
  return cell;
}

int ListGeometry::labelColumn() const {
  for (int i = 0; i < m_model.columnCount(); ++i)
    if (m_model.column(i).subItem == 0)
      return i;
  return 0;
}

ListGeometry::Hit ListGeometry::hitTest(POINT point, int top) const {
  Hit hit;
  if (m_hasScrollBar && inside(scrollBarRect(), point)) {
    RECT const thumb = thumbRect(top);
    if (inside(upButtonRect(), point))
      hit.part = Hit::SCROLL_UP;
    else if (inside(downButtonRect(), point))
      hit.part = Hit::SCROLL_DOWN;
    else if (point.y < thumb.top)
      hit.part = Hit::PAGE_UP;
    else if (point.y >= thumb.bottom)
      hit.part = Hit::PAGE_DOWN;
    else
      hit.part = Hit::THUMB;
    return hit;
  }
  int column = -1;
  for (int i = 0, left = 0; i < m_model.columnCount(); ++i) {
    int const width = m_model.column(i).width;
    if (point.x >= left && point.x < left + width) {
      column = i;
      break;
    }
    left += width;
  }
  if (inside(headerRect(), point)) {
    // The last edge within reach wins, so that a column narrowed to nothing can be widened again.
    for (int i = m_model.columnCount() - 1; i >= 0; --i) {
      int const edge = columnLeft(i + 1);
      if (point.x >= edge - DIVIDER_REACH && point.x <= edge + DIVIDER_REACH) {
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
  if (!inside(area, point))
    return hit;
  int const row = top + (point.y - area.top) / m_rowHeight;
  if (row < m_model.itemCount()) {
    hit.part = Hit::ROW;
    hit.row = row;
    hit.column = column;
  }
  return hit;
}

} // namespace platform
