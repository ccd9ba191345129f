#pragma once
// The window side of "SysListView32": one ListControl per list window, made at WM_NCCREATE and
// dropped at WM_NCDESTROY. Its procedure turns list messages into ListModel calls, input into
// selection, scrolling and label edits, and WM_PAINT into a ListPainter pass. Everything here runs
// on the window's thread; only the table from window to control is shared, and it is locked.

#include "platform/api/Comctl.h"
#include "platform/api/Gdi.h"
#include "platform/comctl/ListEditor.h"
#include "platform/comctl/ListGeometry.h"
#include "platform/comctl/ListModel.h"

#include <memory>
#include <optional>
#include <string>

namespace platform {

class ListControl {
public:
  static LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  ListControl(HWND window, DWORD style);

  const ListModel& model() const { return m_model; }

private:
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT listMessage(UINT message, WPARAM wParam, LPARAM lParam);

  // One handler per message, found through the tables of routes.
  using Handler = LRESULT (ListControl::*)(WPARAM, LPARAM);
  struct Route {
    UINT message;
    Handler handler;
  };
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

  bool beginEdit(int row);
  void endEdit(bool cancelled);
  // Scrolls the edit's text so that its caret is in view, after each change to it.
  void keepCaretInView();
  // Places the edit's caret at the character boundary nearest to a client x.
  void placeCaret(int x);
  RECT editBox();

  // A row taken out by LVM_DELETEITEM and put back by the next insertion of the same label: the
  // pass moves a row that way, and the row keeps its selection, focus and edit.
  struct MovedRow {
    std::string label;
    UINT state = 0;
    std::optional<ListEditor> editor;
  };
  void takeOut(int row);
  void putBack(int row);
  void dropPutBack();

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
  std::optional<ListEditor> m_editor;
  std::optional<MovedRow> m_moved;
  // The row taken out, during the list message that may put it back.
  std::optional<MovedRow> m_putBack;
};

} // namespace platform
