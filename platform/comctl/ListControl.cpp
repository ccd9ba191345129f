/*
 * Runs a list window with rows, columns, scroll bars and in-place label editing. handle()
 * separates list messages from window messages and routes each group through its own table;
 * handlers then alter m_model, ask for repaints and notify the parent. Layout isn't stored:
 * geometry() builds it on demand from the client size, the font height and m_left, so code that
 * needs real row heights calls fontHeight() first. State changes go through changeState, which
 * repaints and notifies. At most one label edit is open, tracked by m_edit and m_editRow, and
 * scrolling, inserting and deleting keep it over its row.
 */
#include "platform/comctl/ListControl.h"

#include "platform/api/User.h"
#include "platform/comctl/ListPainter.h"
#include "platform/comctl/MessageRoute.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <memory>
#include <string_view>

namespace platform {

namespace {

// A held scroll-bar arrow or track repeats after the first delay, then at the rate.
constexpr UINT_PTR REPEAT_TIMER = 1;
// Milliseconds: the second step comes after 400, later ones 20 times a second.
constexpr UINT REPEAT_DELAY = 400;
constexpr UINT REPEAT_RATE = 50;

// Rows a wheel notch scrolls.
constexpr int WHEEL_ROWS = 3;
constexpr int WHEEL_NOTCH = 120;

// A row or column index in a message's first parameter (-1 is a value some messages take).
int indexOf(WPARAM wParam) { return static_cast<int>(static_cast<INT_PTR>(wParam)); }

// The halves are read as signed 16-bit numbers because a captured mouse can be left of or above
// the window: 0xFFFB is -5, not 65531.
POINT pointOf(LPARAM lParam) {
  return POINT{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))),
               static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
}

// The reverse of pointOf. Cutting each value to a WORD keeps the sign bits of a negative x out of
// y's half.
LPARAM pointParameter(int x, int y) {
  return static_cast<LPARAM>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y))));
}

// A null parameter stays null, so a handler tests the pointer before it reads the record.
template <class Record>
Record* recordOf(LPARAM lParam) {
  return reinterpret_cast<Record*>(lParam);
}

// A memory context with the list's font selected, for measuring text.
class MeasuringContext {
public:
  explicit MeasuringContext(HFONT font) : m_context(CreateCompatibleDC(nullptr)) {
    SelectObject(m_context, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  }
  ~MeasuringContext() { DeleteDC(m_context); }
  // A copy would delete the same context twice.
  MeasuringContext(const MeasuringContext&) = delete;
  MeasuringContext& operator=(const MeasuringContext&) = delete;

  int width(std::string_view text, std::size_t length) const {
    SIZE extent{};
    GetTextExtentPoint32A(m_context, text.data(), static_cast<int>(std::min(length, text.size())), &extent);
    return extent.cx;
  }

private:
  HDC m_context;
};

} // namespace

// The style is taken from the creation record. Layout, painting and label editing read this copy
// in m_style, not the window's own style.
std::shared_ptr<ListControl> ListControl::create(HWND window, const CREATESTRUCTA* creation) {
  return std::make_shared<ListControl>(window, creation ? static_cast<DWORD>(creation->style) : 0);
}

ListControl::ListControl(HWND window, DWORD style) : m_window(window), m_style(style) {}

// Gives a snapshot: take a new one after the size, the columns, the font or m_left changes. Before
// the font has been measured it assumes a height of 13, which is why methods that place or hit
// rows call fontHeight() beforehand.
ListGeometry ListControl::geometry() const {
  RECT client{};
  GetClientRect(m_window, &client);
  const int height = m_fontHeight > 0 ? m_fontHeight : 13;
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  return ListGeometry(m_model, client.right - client.left, client.bottom - client.top, height,
                      !(m_style & LVS_NOCOLUMNHEADER), m_left, bar > 0 ? bar : ListGeometry::SCROLL_BAR_WIDTH);
}

// Measures once and keeps the answer until WM_SETFONT sets it back to -1. The fallback of 13 is
// kept in the same way, so a failed measurement isn't retried.
int ListControl::fontHeight() {
  if (m_fontHeight > 0) {
    return m_fontHeight;
  }
  HDC context = CreateCompatibleDC(nullptr);
  HGDIOBJ const font = m_font ? static_cast<HGDIOBJ>(m_font) : GetStockObject(DEFAULT_GUI_FONT);
  SelectObject(context, font);
  TEXTMETRICA metrics{};
  m_fontHeight = GetTextMetricsA(context, &metrics) ? metrics.tmHeight : 13;
  DeleteDC(context);
  return m_fontHeight;
}

void ListControl::invalidateAll() {
  // No background erase is asked for, because the painter fills the whole area itself.
  InvalidateRect(m_window, nullptr, FALSE);
  // Whatever moves the rows may move the label being edited.
  if (m_edit) {
    placeEdit();
  }
}

// Takes the two rows in either order, both included, and cuts the result to the row area. With
// m_top at 5, rows 2 to 8 are redrawn from row 5; for rows 1 to 3 the bottom ends up above the
// top, and nothing is invalidated.
void ListControl::invalidateRows(int first, int last) {
  if (last < first) {
    std::swap(first, last);
  }
  const ListGeometry layout = geometry();
  RECT const area = layout.rowArea();
  RECT rect = layout.rowRect(std::max(first, m_top), m_top);
  rect.bottom = layout.rowRect(last, m_top).bottom;
  rect.top = std::max(rect.top, area.top);
  rect.bottom = std::min(rect.bottom, area.bottom);
  if (rect.top < rect.bottom) {
    InvalidateRect(m_window, &rect, FALSE);
  }
}

// For a change that shifts all rows from this one down. The scroll bar is redrawn too, since its
// thumb depends on the number of rows. A row above the view gives the whole row area.
void ListControl::invalidateFrom(int row) {
  const ListGeometry layout = geometry();
  RECT rect = layout.rowArea();
  rect.top = std::max(rect.top, layout.rowRect(row, m_top).top);
  if (rect.top < rect.bottom) {
    InvalidateRect(m_window, &rect, FALSE);
  }
  if (layout.hasScrollBar()) {
    RECT const bar = layout.scrollBarRect();
    InvalidateRect(m_window, &bar, FALSE);
  }
  if (m_edit) {
    placeEdit();
  }
}

void ListControl::paint() {
  PAINTSTRUCT record{};
  HDC context = BeginPaint(m_window, &record);
  if (!context) {
    return;
  }
  fontHeight();
  const ListGeometry layout = geometry();
  // The clamped positions are stored back here. Deleting rows can leave m_top past the last valid
  // place until this point, and other code clamps its own copy in the meantime.
  m_top = layout.clampTop(m_top);
  m_left = layout.left();
  ListViewState state;
  state.top = m_top;
  state.focused = m_focused;
  state.showSelectionAlways = (m_style & LVS_SHOWSELALWAYS) != 0;
  state.font = m_font ? m_font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  ListPainter::paint(context, record.rcPaint, m_model, layout, state);
  EndPaint(m_window, &record);
}

void ListControl::setTop(int top) {
  // Staying at the first row needs no row height: a window that is made and never shows its rows
  // (a batch run) never measures its font.
  if (top <= 0 && m_top == 0) {
    return;
  }
  // Callers may ask for a row outside the list, such as m_top - 1 at the top or a whole page
  // beyond the end; clampTop brings it into range once the real row height is known.
  fontHeight();
  top = geometry().clampTop(top);
  if (top != m_top) {
    m_top = top;
    invalidateAll();
  }
}

void ListControl::setLeft(int left) {
  fontHeight();
  left = geometry().clampLeft(left);
  if (left != m_left) {
    m_left = left;
    invalidateAll();
  }
}

// columnLeft gives the place on screen, so adding the scroll gives the column's place in the
// unscrolled row. With the scroll at 100 and a column at -40, the edge is 60 and the list scrolls
// to 60. A column whose left edge is already in view stays put, even if its right part is cut off.
void ListControl::ensureColumnVisible(int column) {
  fontHeight();
  const ListGeometry layout = geometry();
  const int edge = layout.columnLeft(column) + layout.left();
  if (edge < m_left) {
    setLeft(edge);
  } else if (layout.columnLeft(column) >= layout.rowArea().right) {
    setLeft(edge);
  }
}

void ListControl::ensureVisible(int row) {
  if (!m_model.hasRow(row)) {
    return;
  }
  fontHeight();
  const int page = geometry().rowsPerPage();
  if (row < m_top) {
    setTop(row);
  } else if (row >= m_top + page) {
    // Makes the row the last full one of the page: row 20 with 10 rows to a page gives a top of
    // 11, showing rows 11 to 20.
    setTop(row - page + 1);
  }
}

// The header is the first member of the larger notification records, so the parent can cast its
// address back to the full record. The parent runs before this returns and may change the list, so
// rows and m_edit need checking again afterwards. Without a parent the answer is 0, the same as no
// objection.
LRESULT ListControl::notify(NMHDR& header, UINT code) {
  header.hwndFrom = m_window;
  header.idFrom = static_cast<UINT_PTR>(GetWindowLongA(m_window, GWL_ID));
  header.code = code;
  HWND parent = GetParent(m_window);
  if (!parent) {
    return 0;
  }
  return SendMessageA(parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
}

void ListControl::changeState(int row, UINT state, UINT mask) {
  if (!m_model.hasRow(row)) {
    return;
  }
  // Taking the focus takes it from another row, which needs a redraw too.
  const int focusedBefore = m_model.nextItem(-1, LVNI_FOCUSED);
  UINT const before = m_model.setState(row, state, mask);
  UINT const after = m_model.state(row);
  // The row that lost the focus is only redrawn; LVN_ITEMCHANGED goes out for the requested row
  // alone.
  if (focusedBefore >= 0 && focusedBefore != row && !(m_model.state(focusedBefore) & LVIS_FOCUSED)) {
    invalidateRows(focusedBefore, focusedBefore);
  }
  // Setting a state that a row already has sends nothing, so repeated selection of the same row
  // stays silent.
  if (before == after) {
    return;
  }
  invalidateRows(row, row);
  NMLISTVIEW change{};
  change.iItem = row;
  change.uNewState = after;
  change.uOldState = before;
  change.uChanged = LVIF_STATE;
  notify(change.hdr, LVN_ITEMCHANGED);
}

// The others are deselected first, each with its own notification. The target is skipped in that
// loop, so a row already selected doesn't report going off and on again. With -1 the selection is
// cleared while the focused row keeps its focus.
void ListControl::selectOnly(int row) {
  for (int other = m_model.nextItem(-1, LVNI_SELECTED); other >= 0; other = m_model.nextItem(other, LVNI_SELECTED)) {
    if (other != row) {
      changeState(other, 0, LVIS_SELECTED);
    }
  }
  if (row >= 0) {
    changeState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  }
}

void ListControl::moveFocus(int row) {
  // An empty list must leave here: the clamp below would have an upper bound of -1, under its
  // lower bound of 0.
  if (m_model.itemCount() == 0) {
    return;
  }
  // Key handling relies on this clamp: Up on row 0 asks for -1 and stays on 0, and Page Down near
  // the end lands on the last row.
  row = std::clamp(row, 0, m_model.itemCount() - 1);
  selectOnly(row);
  ensureVisible(row);
}

// Asks the parent, creates the edit window, then places it over the label. It returns false, with
// no new edit, for a row that doesn't exist, a refusal by the parent or a failed window creation.
bool ListControl::beginEdit(int row, bool bringIntoView) {
  if (!m_model.hasRow(row)) {
    return false;
  }
  if (m_edit) {
    // An edit already open is finished as accepted, not cancelled, and its notification goes out
    // before the new one starts.
    endEdit(false);
  }
  if (bringIntoView) {
    ensureVisible(row);
    if (m_model.columnCount() > 0) {
      ensureColumnVisible(geometry().labelColumn());
    }
  }
  // A copy, because the record needs a writable, terminated string.
  std::string label(m_model.text(row, 0));
  NMLVDISPINFOA request{};
  request.item.mask = LVIF_TEXT;
  request.item.iItem = row;
  request.item.pszText = label.data();
  request.item.cchTextMax = static_cast<int>(label.size()) + 1;
  // A nonzero answer refuses the edit. The row and m_edit are tested again because the parent may
  // have deleted rows or opened another edit while answering; the label is read anew below for the
  // same reason.
  if (notify(request.hdr, LVN_BEGINLABELEDITA) != 0 || !m_model.hasRow(row) || m_edit) {
    return false;
  }
  // The edit is made hidden and shown once it is over its label.
  HWND edit = CreateWindowExA(0, WC_EDITA, std::string(m_model.text(row, 0)).c_str(), WS_CHILD, 0, 0, 0, 0, m_window,
                              nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!edit) {
    return false;
  }
  // The edit needs the list's font before placeEdit, which sizes the box by measuring the text in
  // that font.
  SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(m_font ? m_font : GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  m_edit = edit;
  m_editRow = row;
  // An empty box differs from a real one, so the first placeEdit moves the window even when an
  // earlier edit had the same place.
  m_editBox = RECT{};
  placeEdit();
  invalidateRows(row, row);
  return true;
}

// Fits the edit's window to its current text and row. It needs an open edit, so callers test
// m_edit first. It runs after scrolling, resizing, column changes and each text change.
void ListControl::placeEdit() {
  fontHeight();
  char text[256];
  const int length = GetWindowTextA(m_edit, text, sizeof text);
  const MeasuringContext measure(m_font);
  const ListGeometry layout = geometry();
  // m_top may still be too large after a deletion, until the next paint, so a clamped copy places
  // the box where the row will be drawn.
  const int top = layout.clampTop(m_top);
  RECT const box = layout.editBox(m_editRow, top, measure.width(std::string_view(text, length), length));
  // A label scrolled under the header or past the bottom is hidden, its edit with it.
  RECT const row = layout.rowRect(m_editRow, top);
  RECT const area = layout.rowArea();
  // A row partly below the bottom still shows its edit, up to one row height beyond. With the area
  // ending at 100 and rows 15 high, a row ending at 112 is shown and one ending at 116 is hidden.
  const bool shown = row.top >= area.top && row.bottom <= area.bottom + layout.rowHeight();
  if (box.left != m_editBox.left || box.top != m_editBox.top || box.right != m_editBox.right ||
      box.bottom != m_editBox.bottom) {
    m_editBox = box;
    // SWP_NOACTIVATE here and SW_SHOWNA below leave the focus with the list, which passes its keys
    // on to the edit.
    SetWindowPos(m_edit, nullptr, box.left, box.top, box.right - box.left, box.bottom - box.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (shown != (IsWindowVisible(m_edit) != FALSE)) {
    ShowWindow(m_edit, shown ? SW_SHOWNA : SW_HIDE);
  }
}

void ListControl::endEdit(bool cancelled) {
  if (!m_edit) {
    return;
  }
  // The edit is over before the parent hears of it: the parent may send list messages, or
  // start another edit, while it handles the notification.
  const int row = m_editRow;
  // Has room for the 255 bytes to which the edit limits a text it is given, plus the terminator.
  // It is read now because the window is destroyed below.
  char buffer[256];
  const int length = GetWindowTextA(m_edit, buffer, sizeof buffer);
  std::string text(buffer, static_cast<std::size_t>(std::max(length, 0)));
  // An edit destroyed by someone else has no text left to give: it counts as cancelled.
  cancelled = cancelled || !IsWindow(m_edit);
  HWND edit = m_edit;
  m_edit = nullptr;
  m_editRow = -1;
  DestroyWindow(edit);
  invalidateRows(row, row);
  NMLVDISPINFOA result{};
  result.item.mask = LVIF_TEXT;
  result.item.iItem = row;
  // A null text tells the parent that the edit was cancelled.
  result.item.pszText = cancelled ? nullptr : text.data();
  result.item.cchTextMax = cancelled ? 0 : static_cast<int>(text.size()) + 1;
  // The notification comes first in the condition so that it is sent for a cancelled edit too. The
  // new label is stored only when the parent answers nonzero.
  if (notify(result.hdr, LVN_ENDLABELEDITA) != 0 && !cancelled && m_model.setText(row, 0, text)) {
    invalidateRows(row, row);
  }
}

// Handles a press in order: the open edit, then the scroll arrows and tracks, then thumbs, rows
// and column edges. wasFocused tells whether the list had the focus before this press.
void ListControl::onButtonDown(POINT point, bool wasFocused) {
  fontHeight();
  if (m_edit) {
    // A click in the edit's box is the edit's (one that came to the list itself, not through the
    // display, which gives it to the edit directly).
    RECT const box = m_editBox;
    if (IsWindowVisible(m_edit) && point.x >= box.left && point.x < box.right && point.y >= box.top &&
        point.y < box.bottom) {
      SendMessageA(m_edit, WM_LBUTTONDOWN, MK_LBUTTON, pointParameter(point.x - box.left, point.y - box.top));
      return;
    }
    endEdit(false);
  }
  // Taken only after endEdit, whose notification lets the parent change rows or columns.
  const ListGeometry layout = geometry();
  ListGeometry::Hit const hit = layout.hitTest(point, m_top);
  // This call both tests and acts: for an arrow or a track it scrolls one step at once and returns
  // true, and the timer set below brings the further steps.
  if (scrollStep(hit.part)) {
    m_repeating = hit.part;
    m_pointer = point;
    SetCapture(m_window);
    SetTimer(m_window, REPEAT_TIMER, REPEAT_DELAY, nullptr);
    return;
  }
  switch (hit.part) {
  case ListGeometry::Hit::THUMB:
    m_draggingThumb = true;
    // Keeps how far down the thumb it was gripped, so that it doesn't jump to the pointer. Pressed
    // at 46 with its top at 40, the grip is 6; moving the pointer to 60 asks for a top of 54.
    m_thumbGrab = point.y - layout.thumbRect(m_top).top;
    SetCapture(m_window);
    break;
  case ListGeometry::Hit::HORIZONTAL_THUMB:
    m_draggingHorizontalThumb = true;
    m_thumbGrab = point.x - layout.horizontalThumbRect().left;
    SetCapture(m_window);
    break;
  case ListGeometry::Hit::ROW: {
    UINT const state = m_model.state(hit.row);
    const bool onLabel = m_model.columnCount() == 0 || hit.column == layout.labelColumn();
    // A label edit starts only on a second click: the row must already be selected and focused,
    // and the list must have had the focus. Without wasFocused, a click meant to bring the focus
    // back would open an edit on the current row.
    if ((m_style & LVS_EDITLABELS) && wasFocused && onLabel && (state & LVIS_SELECTED) && (state & LVIS_FOCUSED)) {
      beginEdit(hit.row, true);
    } else {
      selectOnly(hit.row);
      NMHDR click{};
      notify(click, NM_CLICK);
    }
    break;
  }
  case ListGeometry::Hit::NOTHING:
    // A click below the rows clears the selection.
    selectOnly(-1);
    break;
  case ListGeometry::Hit::DIVIDER:
    m_resizingColumn = hit.column;
    SetCapture(m_window);
    break;
  default:
    break;
  }
}

// Arrows move one row, or sideways by one row height in pixels; tracks move a full page. Other
// parts return false and leave the position alone. setTop and setLeft do the clamping, so the ends
// need no test here.
bool ListControl::scrollStep(ListGeometry::Hit::Part part) {
  const ListGeometry layout = geometry();
  const int pageWidth = layout.rowArea().right - layout.rowArea().left;
  switch (part) {
  case ListGeometry::Hit::SCROLL_UP:
    setTop(m_top - 1);
    return true;
  case ListGeometry::Hit::SCROLL_DOWN:
    setTop(m_top + 1);
    return true;
  case ListGeometry::Hit::PAGE_UP:
    setTop(m_top - layout.rowsPerPage());
    return true;
  case ListGeometry::Hit::PAGE_DOWN:
    setTop(m_top + layout.rowsPerPage());
    return true;
  case ListGeometry::Hit::SCROLL_LEFT:
    setLeft(m_left - layout.rowHeight());
    return true;
  case ListGeometry::Hit::SCROLL_RIGHT:
    setLeft(m_left + layout.rowHeight());
    return true;
  case ListGeometry::Hit::PAGE_LEFT:
    setLeft(m_left - pageWidth);
    return true;
  case ListGeometry::Hit::PAGE_RIGHT:
    setLeft(m_left + pageWidth);
    return true;
  default:
    return false;
  }
}

// Does nothing when no repeat is running, so both the button release and the loss of capture can
// call it for the same press.
void ListControl::stopRepeating() {
  if (m_repeating == ListGeometry::Hit::NOTHING) {
    return;
  }
  m_repeating = ListGeometry::Hit::NOTHING;
  KillTimer(m_window, REPEAT_TIMER);
}

void ListControl::onMouseMove(POINT point) {
  // Stored for every move, because the repeat timer tests the pointer's latest place without a
  // mouse message of its own.
  m_pointer = point;
  if (m_resizingColumn >= 0) {
    // The width runs from the column's left edge to the pointer. With the edge at 80, a pointer at
    // 130 gives 50, and one at 60 gives 0 instead of -20.
    const int width = std::max<int>(point.x - geometry().columnLeft(m_resizingColumn), 0);
    if (m_resizingColumn < m_model.columnCount() && width != m_model.column(m_resizingColumn).width) {
      m_model.setColumnWidth(m_resizingColumn, width);
      invalidateAll();
    }
    return;
  }
  if (m_draggingHorizontalThumb) {
    setLeft(geometry().leftForThumb(point.x - m_thumbGrab));
  } else if (m_draggingThumb) {
    setTop(geometry().topForThumb(point.y - m_thumbGrab));
  }
}

void ListControl::onKeyDown(UINT key) {
  const int focused = m_model.nextItem(-1, LVNI_FOCUSED);
  // A page move keeps one row in common with the old page: 10 visible rows move by 9. The floor of
  // 1 keeps the keys working in a very low window.
  const int page = std::max(geometry().rowsPerPage() - 1, 1);
  switch (key) {
  case VK_UP:
    // With no focused row, each of the four movement keys starts at row 0.
    moveFocus(focused < 0 ? 0 : focused - 1);
    break;
  case VK_DOWN:
    moveFocus(focused < 0 ? 0 : focused + 1);
    break;
  case VK_PRIOR:
    moveFocus(focused < 0 ? 0 : focused - page);
    break;
  case VK_NEXT:
    moveFocus(focused < 0 ? 0 : focused + page);
    break;
  case VK_LEFT:
    setLeft(m_left - geometry().rowHeight());
    break;
  case VK_RIGHT:
    setLeft(m_left + geometry().rowHeight());
    break;
  case VK_HOME:
    moveFocus(0);
    break;
  case VK_END:
    // In an empty list this asks for -1, which moveFocus ignores.
    moveFocus(m_model.itemCount() - 1);
    break;
  case VK_SPACE:
    if (focused >= 0) {
      // Space adds the focused row to the selection and leaves the other selected rows as they
      // are.
      changeState(focused, LVIS_SELECTED, LVIS_SELECTED);
    }
    break;
  case VK_F2:
    if ((m_style & LVS_EDITLABELS) && focused >= 0) {
      beginEdit(focused, true);
    }
    break;
  case VK_RETURN: {
    NMHDR header{};
    notify(header, NM_RETURN);
    break;
  }
  default:
    break;
  }
}

// Return accepts the text and Escape discards it. Keys not named here are dropped, so the arrows
// up and down don't move the list's focus under an open edit.
void ListControl::onEditKey(UINT key) {
  switch (key) {
  case VK_RETURN:
    endEdit(false);
    break;
  case VK_ESCAPE:
    endEdit(true);
    break;
  case VK_LEFT:
  case VK_RIGHT:
  case VK_HOME:
  case VK_END:
  case VK_DELETE:
  case VK_BACK:
    // The list keeps the focus while its edit is open and hands the edit its keys.
    SendMessageA(m_edit, WM_KEYDOWN, key, 0);
    break;
  default:
    break;
  }
}

// The window messages and the list messages, each with its handler; any other window message goes
// to the default procedure, any other list message answers 0.
const ListControl::Route ListControl::WINDOW_ROUTES[] = {
    {WM_PAINT, &ListControl::handlePaint},
    {WM_ERASEBKGND, &ListControl::handleEraseBackground},
    {WM_SIZE, &ListControl::handleSize},
    {WM_SETFONT, &ListControl::handleSetFont},
    {WM_GETFONT, &ListControl::handleGetFont},
    {WM_SETFOCUS, &ListControl::handleSetFocus},
    {WM_KILLFOCUS, &ListControl::handleKillFocus},
    {WM_LBUTTONDOWN, &ListControl::handleLeftButtonDown},
    {WM_LBUTTONDBLCLK, &ListControl::handleLeftButtonDoubleClick},
    {WM_MOUSEMOVE, &ListControl::handleMouseMove},
    {WM_LBUTTONUP, &ListControl::handleLeftButtonUp},
    {WM_TIMER, &ListControl::handleTimer},
    {WM_CAPTURECHANGED, &ListControl::handleCaptureChanged},
    {WM_RBUTTONDOWN, &ListControl::handleRightButtonDown},
    {WM_MOUSEWHEEL, &ListControl::handleMouseWheel},
    {WM_KEYDOWN, &ListControl::handleKeyDown},
    {WM_CHAR, &ListControl::handleCharacter},
    {WM_CONTEXTMENU, &ListControl::handleContextMenu},
    {WM_COMMAND, &ListControl::handleCommand},
};

const ListControl::Route ListControl::LIST_ROUTES[] = {
    {LVM_GETITEMCOUNT, &ListControl::handleGetItemCount},
    {LVM_GETITEMA, &ListControl::handleGetItem},
    {LVM_SETITEMA, &ListControl::handleSetItem},
    {LVM_INSERTITEMA, &ListControl::handleInsertItem},
    {LVM_DELETEITEM, &ListControl::handleDeleteItem},
    {LVM_DELETEALLITEMS, &ListControl::handleDeleteAllItems},
    {LVM_GETNEXTITEM, &ListControl::handleGetNextItem},
    {LVM_GETITEMRECT, &ListControl::handleGetItemRect},
    {LVM_GETSUBITEMRECT, &ListControl::handleGetSubItemRect},
    {LVM_ENSUREVISIBLE, &ListControl::handleEnsureVisible},
    {LVM_REDRAWITEMS, &ListControl::handleRedrawItems},
    {LVM_EDITLABELA, &ListControl::handleEditLabel},
    {LVM_GETEDITCONTROL, &ListControl::handleGetEditControl},
    {LVM_GETCOLUMNA, &ListControl::handleGetColumn},
    {LVM_SETCOLUMNA, &ListControl::handleSetColumn},
    {LVM_INSERTCOLUMNA, &ListControl::handleInsertColumn},
    {LVM_DELETECOLUMN, &ListControl::handleDeleteColumn},
    {LVM_GETCOLUMNWIDTH, &ListControl::handleGetColumnWidth},
    {LVM_SETCOLUMNWIDTH, &ListControl::handleSetColumnWidth},
    {LVM_GETTOPINDEX, &ListControl::handleGetTopIndex},
    {LVM_GETCOUNTPERPAGE, &ListControl::handleGetCountPerPage},
    {LVM_SETITEMSTATE, &ListControl::handleSetItemState},
    {LVM_GETITEMSTATE, &ListControl::handleGetItemState},
    {LVM_GETITEMTEXTA, &ListControl::handleGetItemText},
    {LVM_SETITEMTEXTA, &ListControl::handleSetItemText},
    {LVM_GETSELECTEDCOUNT, &ListControl::handleGetSelectedCount},
};

LRESULT ListControl::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  // List messages fill a block of 0x100 numbers. Splitting it off here keeps an unsupported one
  // from reaching DefWindowProcA.
  if (message >= LVM_FIRST && message < LVM_FIRST + 0x100) {
    return listMessage(message, wParam, lParam);
  }
  LRESULT result = 0;
  if (routeMessage(*this, WINDOW_ROUTES, message, wParam, lParam, result)) {
    return result;
  }
  return DefWindowProcA(m_window, message, wParam, lParam);
}

LRESULT ListControl::listMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  routeMessage(*this, LIST_ROUTES, message, wParam, lParam, result);
  return result;
}

LRESULT ListControl::handlePaint(WPARAM, LPARAM) {
  paint();
  return 0;
}

LRESULT ListControl::handleEraseBackground(WPARAM, LPARAM) {
  return 1; // the painter covers every pixel
}

// A taller window fits more rows, so setting the top to its present value lets setTop clamp it
// again. All of it is redrawn even if the top stays.
LRESULT ListControl::handleSize(WPARAM, LPARAM) {
  setTop(m_top);
  invalidateAll();
  return 0;
}

LRESULT ListControl::handleSetFont(WPARAM wParam, LPARAM lParam) {
  m_font = reinterpret_cast<HFONT>(wParam);
  // Forgets the old height, so that the next layout measures the new font.
  m_fontHeight = -1;
  if (m_edit) {
    SendMessageA(m_edit, WM_SETFONT, reinterpret_cast<WPARAM>(m_font ? m_font : GetStockObject(DEFAULT_GUI_FONT)),
                 lParam);
    placeEdit();
  }
  if (LOWORD(static_cast<DWORD_PTR>(lParam))) {
    invalidateAll();
  }
  return 0;
}

LRESULT ListControl::handleGetFont(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_font); }

LRESULT ListControl::handleSetFocus(WPARAM, LPARAM) {
  m_focused = true;
  invalidateAll();
  NMHDR header{};
  notify(header, NM_SETFOCUS);
  return 0;
}

// The list holds the focus during an edit, so losing it ends the edit and accepts the text. The
// parent hears of the finished label before it gets NM_KILLFOCUS.
LRESULT ListControl::handleKillFocus(WPARAM, LPARAM) {
  m_focused = false;
  if (m_edit) {
    endEdit(false);
  }
  invalidateAll();
  NMHDR header{};
  notify(header, NM_KILLFOCUS);
  return 0;
}

LRESULT ListControl::handleLeftButtonDown(WPARAM, LPARAM lParam) {
  // Must be read before SetFocus, after which it would be true for every click.
  const bool wasFocused = GetFocus() == m_window;
  if (!wasFocused) {
    SetFocus(m_window);
  }
  onButtonDown(pointOf(lParam), wasFocused);
  return 0;
}

// The window class asks for double clicks, so the second press arrives here instead of as
// WM_LBUTTONDOWN. The first press has already selected the row.
LRESULT ListControl::handleLeftButtonDoubleClick(WPARAM, LPARAM) {
  NMHDR header{};
  notify(header, NM_DBLCLK);
  return 0;
}

LRESULT ListControl::handleMouseMove(WPARAM, LPARAM lParam) {
  POINT const point = pointOf(lParam);
  onMouseMove(point);
  // Over a column's edge in the header (and while dragging one) the pointer shows that the
  // edge can be dragged sideways.
  fontHeight();
  // The header is tested for an edge only when nothing else is held, so the sizing pointer doesn't
  // appear while a thumb is dragged across it.
  const bool sizing = m_resizingColumn >= 0 ||
                      (!m_draggingThumb && !m_draggingHorizontalThumb && m_repeating == ListGeometry::Hit::NOTHING &&
                       geometry().hitTest(point, m_top).part == ListGeometry::Hit::DIVIDER);
  SetCursor(LoadCursorA(nullptr, sizing ? IDC_SIZEWE : IDC_ARROW));
  return 0;
}

LRESULT ListControl::handleLeftButtonUp(WPARAM, LPARAM) {
  if (m_draggingThumb || m_draggingHorizontalThumb || m_resizingColumn >= 0 ||
      m_repeating != ListGeometry::Hit::NOTHING) {
    // The flags are cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that
    // handler then finds nothing left to stop.
    stopRepeating();
    m_draggingThumb = false;
    m_draggingHorizontalThumb = false;
    m_resizingColumn = -1;
    ReleaseCapture();
  }
  return 0;
}

LRESULT ListControl::handleTimer(WPARAM wParam, LPARAM lParam) {
  if (wParam != REPEAT_TIMER || m_repeating == ListGeometry::Hit::NOTHING) {
    return DefWindowProcA(m_window, WM_TIMER, wParam, lParam);
  }
  // While the press is held over the part it began on, the part acts again; a track press
  // stops once the thumb has come under the pointer.
  fontHeight();
  if (geometry().hitTest(m_pointer, m_top).part == m_repeating) {
    scrollStep(m_repeating);
  }
  // Setting the same timer again replaces its 400 ms delay with 50 ms. It is set even when the
  // pointer has left the part, so scrolling resumes if the pointer returns with the button still
  // down.
  SetTimer(m_window, REPEAT_TIMER, REPEAT_RATE, nullptr);
  return 0;
}

// Another window took the capture, so the button's release may never arrive here. The drag ends
// with the position or width it has reached.
LRESULT ListControl::handleCaptureChanged(WPARAM, LPARAM) {
  stopRepeating();
  m_draggingThumb = false;
  m_draggingHorizontalThumb = false;
  m_resizingColumn = -1;
  return 0;
}

LRESULT ListControl::handleRightButtonDown(WPARAM wParam, LPARAM lParam) {
  if (GetFocus() != m_window) {
    SetFocus(m_window);
  }
  fontHeight();
  ListGeometry::Hit const hit = geometry().hitTest(pointOf(lParam), m_top);
  // A right click on a selected row keeps the whole selection, so that a command can apply to all
  // of it; on an unselected row, that row becomes the only one selected.
  if (hit.part == ListGeometry::Hit::ROW && !(m_model.state(hit.row) & LVIS_SELECTED)) {
    selectOnly(hit.row);
  }
  NMHDR header{};
  notify(header, NM_RCLICK);
  return DefWindowProcA(m_window, WM_RBUTTONDOWN, wParam, lParam);
}

LRESULT ListControl::handleMouseWheel(WPARAM wParam, LPARAM) {
  const int delta = static_cast<SHORT>(HIWORD(wParam));
  // One notch of 120 gives 3 rows and -240 gives -6. A fine wheel's 30 gives 0 in whole numbers
  // and is raised to one row below. A positive delta scrolls towards the first row, hence the
  // subtraction.
  int steps = delta * WHEEL_ROWS / WHEEL_NOTCH;
  if (steps == 0 && delta != 0) {
    steps = delta > 0 ? 1 : -1;
  }
  // With Shift held the wheel scrolls the columns sideways, as the desktop's lists do.
  if (LOWORD(wParam) & MK_SHIFT) {
    setLeft(m_left - steps * geometry().rowHeight());
  } else {
    setTop(m_top - steps);
  }
  return 0;
}

LRESULT ListControl::handleKeyDown(WPARAM wParam, LPARAM lParam) {
  UINT const code = static_cast<UINT>(wParam);
  // An open edit takes every key, and the parent gets no LVN_KEYDOWN for it.
  if (m_edit) {
    onEditKey(code);
    return 0;
  }
  NMLVKEYDOWN key{};
  key.wVKey = static_cast<WORD>(wParam);
  notify(key.hdr, LVN_KEYDOWN);
  // This list must match the cases in onKeyDown: a key handled there but missing here would go to
  // the default procedure instead.
  const bool ours = code == VK_UP || code == VK_DOWN || code == VK_PRIOR || code == VK_NEXT || code == VK_HOME ||
                    code == VK_END || code == VK_SPACE || code == VK_F2 || code == VK_RETURN || code == VK_LEFT ||
                    code == VK_RIGHT;
  if (!ours) {
    return DefWindowProcA(m_window, WM_KEYDOWN, wParam, lParam);
  }
  onKeyDown(code);
  return 0;
}

LRESULT ListControl::handleCharacter(WPARAM wParam, LPARAM lParam) {
  if (!m_edit) {
    return DefWindowProcA(m_window, WM_CHAR, wParam, lParam);
  }
  // Typed characters arrive at the list because it keeps the focus; the edit inserts them and
  // reports back with EN_CHANGE.
  SendMessageA(m_edit, WM_CHAR, wParam, lParam);
  return 0;
}

LRESULT ListControl::handleContextMenu(WPARAM wParam, LPARAM lParam) {
  // The parent decides what a context menu over the list shows.
  if (HWND parent = GetParent(m_window)) {
    return SendMessageA(parent, WM_CONTEXTMENU, wParam, lParam);
  }
  return 0;
}

LRESULT ListControl::handleCommand(WPARAM wParam, LPARAM lParam) {
  // The edit's box grows and shrinks with its text.
  if (m_edit && reinterpret_cast<HWND>(lParam) == m_edit && HIWORD(static_cast<DWORD_PTR>(wParam)) == EN_CHANGE) {
    placeEdit();
    return 0;
  }
  return DefWindowProcA(m_window, WM_COMMAND, wParam, lParam);
}

LRESULT ListControl::handleGetItemCount(WPARAM, LPARAM) { return m_model.itemCount(); }

LRESULT ListControl::handleGetItem(WPARAM, LPARAM lParam) {
  auto* record = recordOf<LVITEMA>(lParam);
  return record && m_model.getItem(*record);
}

LRESULT ListControl::handleSetItem(WPARAM, LPARAM lParam) {
  auto* record = recordOf<LVITEMA>(lParam);
  if (!record) {
    return FALSE;
  }
  UINT const before = m_model.state(record->iItem);
  // A copy, so that clearing the state bit doesn't alter the caller's record. The text is stored
  // before changeState runs, so a parent told of the state change already sees the new text.
  LVITEMA change = *record;
  change.mask &= ~LVIF_STATE; // state changes go through changeState, which notifies
  if (!m_model.setItem(change)) {
    return FALSE;
  }
  if ((record->mask & LVIF_STATE) && record->iSubItem == 0) {
    changeState(record->iItem, record->state, record->stateMask);
  } else if (before != m_model.state(record->iItem)) {
    invalidateRows(record->iItem, record->iItem);
  }
  invalidateRows(record->iItem, record->iItem);
  return TRUE;
}

LRESULT ListControl::handleInsertItem(WPARAM, LPARAM lParam) {
  auto* record = recordOf<LVITEMA>(lParam);
  if (!record) {
    return -1;
  }
  // The row height is asked of the font only once the list is drawn or scrolled: until then
  // (and always in a batch run) there is no bar to compare.
  const bool measured = m_fontHeight > 0;
  // Has to be read before the row goes in, for the comparison further down.
  const bool hadScrollBar = measured && geometry().hasScrollBar();
  const int row = m_model.insertItem(*record);
  if (row < 0) {
    return -1;
  }
  // A row inserted at or above the edited one pushes it down: an edit on row 3 moves to 4 when a
  // row is inserted at 3.
  if (m_edit && m_editRow >= row) {
    ++m_editRow;
  }
  // Rows inserted above the view keep the rows in it where they are.
  if (row < m_top) {
    ++m_top;
  }
  // A scroll bar that appears or goes changes the width of every row, so the whole window is
  // redrawn. Otherwise only the rows from the new one down are.
  if (!measured || geometry().hasScrollBar() != hadScrollBar) {
    invalidateAll();
  } else {
    invalidateFrom(row);
  }
  return row;
}

LRESULT ListControl::handleDeleteItem(WPARAM wParam, LPARAM) {
  const int index = indexOf(wParam);
  // The edit of a row deleted is cancelled first, while the row is still there to be named.
  if (m_edit && m_editRow == index) {
    endEdit(true);
  }
  // Tested after the edit is cancelled, because the parent may have deleted rows while handling
  // that notification.
  if (!m_model.hasRow(index)) {
    return FALSE;
  }
  m_model.deleteItem(index);
  // The rows below move up by one, and the edit follows its row. invalidateAll then puts its
  // window in the new place.
  if (m_edit && m_editRow > index) {
    --m_editRow;
  }
  // The top row is clamped when the list is next drawn, so that a row put back at once finds
  // the view as it was.
  if (index < m_top) {
    --m_top;
  }
  invalidateAll();
  return TRUE;
}

LRESULT ListControl::handleDeleteAllItems(WPARAM, LPARAM) {
  // Comes before the rows are removed, so that the parent is told about a row that still exists.
  // Without an open edit it does nothing.
  endEdit(true);
  m_model.deleteAllItems();
  m_top = 0;
  invalidateAll();
  return TRUE;
}

LRESULT ListControl::handleGetNextItem(WPARAM wParam, LPARAM lParam) {
  return m_model.nextItem(indexOf(wParam), static_cast<UINT>(lParam));
}

LRESULT ListControl::handleGetItemRect(WPARAM wParam, LPARAM lParam) {
  const int index = indexOf(wParam);
  auto* rect = recordOf<RECT>(lParam);
  if (!rect || !m_model.hasRow(index)) {
    return FALSE;
  }
  fontHeight();
  *rect = geometry().rowRect(index, m_top);
  return TRUE;
}

LRESULT ListControl::handleGetSubItemRect(WPARAM wParam, LPARAM lParam) {
  const int index = indexOf(wParam);
  auto* rect = recordOf<RECT>(lParam);
  // On entry, rect->top holds the column number, which is read before the answer overwrites it. A
  // list with no columns still accepts column 0, which stands for the whole row.
  if (!rect || !m_model.hasRow(index) || rect->top < 0 || rect->top >= std::max(m_model.columnCount(), 1)) {
    return FALSE;
  }
  fontHeight();
  const ListGeometry layout = geometry();
  *rect = m_model.columnCount() > 0 ? layout.cellRect(index, rect->top, layout.clampTop(m_top))
                                    : layout.rowRect(index, layout.clampTop(m_top));
  return TRUE;
}

LRESULT ListControl::handleEnsureVisible(WPARAM wParam, LPARAM) {
  const int index = indexOf(wParam);
  if (!m_model.hasRow(index)) {
    return FALSE;
  }
  ensureVisible(index);
  return TRUE;
}

LRESULT ListControl::handleRedrawItems(WPARAM wParam, LPARAM lParam) {
  invalidateRows(indexOf(wParam), static_cast<int>(lParam));
  return TRUE;
}

LRESULT ListControl::handleEditLabel(WPARAM wParam, LPARAM) {
  const int index = indexOf(wParam);
  // A negative index cancels the open edit, so the answer is then normally null. Otherwise the
  // answer is the handle of the edit now open, or null if none could be started.
  if (index < 0) {
    endEdit(true);
  } else if (m_style & LVS_EDITLABELS) {
    // A program's edit leaves the view where it is: one that puts an edit back on a row it
    // moved must not scroll the list under the user.
    beginEdit(index, false);
  }
  return reinterpret_cast<LRESULT>(m_edit);
}

LRESULT ListControl::handleGetEditControl(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_edit); }

LRESULT ListControl::handleGetColumn(WPARAM wParam, LPARAM lParam) {
  auto* record = recordOf<LVCOLUMNA>(lParam);
  return record && m_model.getColumn(indexOf(wParam), *record);
}

LRESULT ListControl::handleSetColumn(WPARAM wParam, LPARAM lParam) {
  auto* record = recordOf<LVCOLUMNA>(lParam);
  if (!record || !m_model.setColumn(indexOf(wParam), *record)) {
    return FALSE;
  }
  invalidateAll();
  return TRUE;
}

LRESULT ListControl::handleInsertColumn(WPARAM wParam, LPARAM lParam) {
  auto* record = recordOf<LVCOLUMNA>(lParam);
  const int column = record ? m_model.insertColumn(indexOf(wParam), *record) : -1;
  if (column >= 0) {
    invalidateAll();
  }
  return column;
}

LRESULT ListControl::handleDeleteColumn(WPARAM wParam, LPARAM) {
  if (!m_model.deleteColumn(indexOf(wParam))) {
    return FALSE;
  }
  // Deleting a column renumbers those after it, so a drag in progress would go on to resize a
  // different one.
  m_resizingColumn = -1;
  invalidateAll();
  return TRUE;
}

LRESULT ListControl::handleGetColumnWidth(WPARAM wParam, LPARAM) {
  const int index = indexOf(wParam);
  return index >= 0 && index < m_model.columnCount() ? m_model.column(index).width : 0;
}

LRESULT ListControl::handleSetColumnWidth(WPARAM wParam, LPARAM lParam) {
  if (!m_model.setColumnWidth(indexOf(wParam), static_cast<int>(lParam))) {
    return FALSE;
  }
  invalidateAll();
  return TRUE;
}

LRESULT ListControl::handleGetTopIndex(WPARAM, LPARAM) {
  fontHeight();
  // Reports the clamped row without storing it, so a query leaves the view as it is.
  return geometry().clampTop(m_top);
}

LRESULT ListControl::handleGetCountPerPage(WPARAM, LPARAM) {
  fontHeight();
  return geometry().rowsPerPage();
}

LRESULT ListControl::handleSetItemState(WPARAM wParam, LPARAM lParam) {
  const int index = indexOf(wParam);
  auto* record = recordOf<LVITEMA>(lParam);
  if (!record) {
    return FALSE;
  }
  if (index == -1) {
    // The index -1 means every row. The count is read again on each pass because each changed row
    // notifies the parent, which may remove rows meanwhile.
    for (int row = 0; row < m_model.itemCount(); ++row) {
      changeState(row, record->state, record->stateMask);
    }
    return TRUE;
  }
  if (!m_model.hasRow(index)) {
    return FALSE;
  }
  changeState(index, record->state, record->stateMask);
  return TRUE;
}

LRESULT ListControl::handleGetItemState(WPARAM wParam, LPARAM lParam) {
  // The sender's mask picks the bits returned.
  return m_model.state(indexOf(wParam)) & static_cast<UINT>(lParam);
}

LRESULT ListControl::handleGetItemText(WPARAM wParam, LPARAM lParam) {
  auto* record = recordOf<LVITEMA>(lParam);
  return record ? m_model.getItemText(indexOf(wParam), *record) : 0;
}

LRESULT ListControl::handleSetItemText(WPARAM wParam, LPARAM lParam) {
  const int index = indexOf(wParam);
  auto* record = recordOf<LVITEMA>(lParam);
  // A null text counts as an empty one and clears the cell.
  if (!record || !m_model.setText(index, record->iSubItem, record->pszText ? record->pszText : "")) {
    return FALSE;
  }
  invalidateRows(index, index);
  return TRUE;
}

LRESULT ListControl::handleGetSelectedCount(WPARAM, LPARAM) { return m_model.selectedCount(); }

} // namespace platform
