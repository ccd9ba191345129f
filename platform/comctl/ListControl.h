#pragma once
// The window side of "SysListView32": one ListControl per list window, made at WM_NCCREATE and
// dropped at WM_NCDESTROY. Its procedure turns list messages into ListModel calls, input into
// selection, scrolling and label edits, and WM_PAINT into a ListPainter pass. Everything here runs
// on the window's thread; only the table from window to control is shared, and it is locked.

#include "platform/api/Comctl.h"
#include "platform/api/Gdi.h"
#include "platform/comctl/ListGeometry.h"
#include "platform/comctl/ListModel.h"
#include "platform/comctl/MessageRoute.h"
#include "platform/comctl/WindowTable.h"

#include <memory>

namespace platform {

class ListControl {
public:
  // Made for each list window by its procedure, WindowTable<ListControl>::procedure.
  static std::shared_ptr<ListControl> create(HWND window, const CREATESTRUCTA* creation);

  ListControl(HWND window, DWORD style);

  const ListModel& model() const { return m_model; }

private:
  friend class WindowTable<ListControl>;
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT listMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // One handler per message, found through the tables of routes.
  using Route = MessageRoute<ListControl>;
  static const Route WINDOW_ROUTES[];
  static const Route LIST_ROUTES[];

  LRESULT handlePaint(WPARAM, LPARAM);
  LRESULT handleEraseBackground(WPARAM, LPARAM);
  LRESULT handleSize(WPARAM, LPARAM);
  LRESULT handleSetFont(WPARAM font, LPARAM redraw);
  LRESULT handleGetFont(WPARAM, LPARAM);
  LRESULT handleSetFocus(WPARAM, LPARAM);
  LRESULT handleKillFocus(WPARAM, LPARAM);
  LRESULT handleLeftButtonDown(WPARAM, LPARAM point);
  LRESULT handleLeftButtonDoubleClick(WPARAM, LPARAM);
  LRESULT handleMouseMove(WPARAM, LPARAM point);
  LRESULT handleLeftButtonUp(WPARAM, LPARAM);
  LRESULT handleTimer(WPARAM timer, LPARAM);
  LRESULT handleCaptureChanged(WPARAM, LPARAM);
  LRESULT handleRightButtonDown(WPARAM keys, LPARAM point);
  LRESULT handleMouseWheel(WPARAM keysAndDelta, LPARAM);
  LRESULT handleKeyDown(WPARAM key, LPARAM);
  LRESULT handleCharacter(WPARAM byte, LPARAM);
  LRESULT handleContextMenu(WPARAM window, LPARAM point);
  LRESULT handleCommand(WPARAM code, LPARAM control);

  LRESULT handleGetItemCount(WPARAM, LPARAM);
  LRESULT handleGetItem(WPARAM, LPARAM item);
  LRESULT handleSetItem(WPARAM, LPARAM item);
  LRESULT handleInsertItem(WPARAM, LPARAM item);
  LRESULT handleDeleteItem(WPARAM row, LPARAM);
  LRESULT handleDeleteAllItems(WPARAM, LPARAM);
  LRESULT handleGetNextItem(WPARAM start, LPARAM flags);
  LRESULT handleGetItemRect(WPARAM row, LPARAM rect);
  LRESULT handleGetSubItemRect(WPARAM row, LPARAM rect);
  LRESULT handleEnsureVisible(WPARAM row, LPARAM);
  LRESULT handleRedrawItems(WPARAM first, LPARAM last);
  LRESULT handleEditLabel(WPARAM row, LPARAM);
  LRESULT handleGetEditControl(WPARAM, LPARAM);
  LRESULT handleGetColumn(WPARAM column, LPARAM record);
  LRESULT handleSetColumn(WPARAM column, LPARAM record);
  LRESULT handleInsertColumn(WPARAM column, LPARAM record);
  LRESULT handleDeleteColumn(WPARAM column, LPARAM);
  LRESULT handleGetColumnWidth(WPARAM column, LPARAM);
  LRESULT handleSetColumnWidth(WPARAM column, LPARAM width);
  LRESULT handleGetTopIndex(WPARAM, LPARAM);
  LRESULT handleGetCountPerPage(WPARAM, LPARAM);
  LRESULT handleSetItemState(WPARAM row, LPARAM item);
  LRESULT handleGetItemState(WPARAM row, LPARAM mask);
  LRESULT handleGetItemText(WPARAM row, LPARAM item);
  LRESULT handleSetItemText(WPARAM row, LPARAM item);
  LRESULT handleGetSelectedCount(WPARAM, LPARAM);

  ListGeometry geometry() const;
  int fontHeight();
  void invalidateAll();
  void invalidateRows(int first, int last);
  void invalidateFrom(int row);
  void paint();

  void setTop(int top);
  void setLeft(int left);
  void ensureVisible(int row);
  // Scrolls sideways so that the column's left edge is in view.
  void ensureColumnVisible(int column);
  // Makes `row` the only selected row and the focused one (-1 clears the selection).
  void selectOnly(int row);
  void changeState(int row, UINT state, UINT mask);
  void moveFocus(int row);

  void onButtonDown(POINT point, bool wasFocused);
  // One step of a scroll-bar arrow or track press; true for a part that repeats while held.
  bool scrollStep(ListGeometry::Hit::Part part);
  void stopRepeating();
  void onMouseMove(POINT point);
  void onKeyDown(UINT key);
  void onEditKey(UINT key);

  // Opens the edit window over a row's label, scrolling it into view when asked; an edit open
  // before is ended first.
  bool beginEdit(int row, bool bringIntoView);
  void endEdit(bool cancelled);
  // Puts the edit over its label, as wide as its text, and hides it while the label is out of
  // view; after every change to the text or to the list's layout.
  void placeEdit();

  LRESULT notify(NMHDR& header, UINT code);

  HWND m_window;
  DWORD m_style;
  ListModel m_model;
  HFONT m_font = nullptr;
  int m_fontHeight = -1;
  int m_top = 0;
  int m_left = 0;
  bool m_focused = false;
  bool m_draggingThumb = false;
  bool m_draggingHorizontalThumb = false;
  int m_thumbGrab = 0;
  int m_resizingColumn = -1;
  // The scroll-bar part held down, repeating, and where the pointer is now.
  ListGeometry::Hit::Part m_repeating = ListGeometry::Hit::NOTHING;
  POINT m_pointer{};
  // The label edit, a child window, while one is open: its row and where it was put last.
  HWND m_edit = nullptr;
  int m_editRow = -1;
  RECT m_editBox{};
};

} // namespace platform
