#pragma once
// The window side of the "Edit" class: one line of text with a caret (a ListEditor), drawn in the
// window's font as a framed box that fills the window. The list opens one over a label being
// edited and hands it the keys it takes while the edit is open; the program reads and sets its
// text and selection through the edit's own messages. Everything here runs on the window's thread.
//
// The edit holds the thread's caret while it exists, so that an input method composes at it.

#include "platform/api/Comctl.h"
#include "platform/api/Gdi.h"
#include "platform/comctl/ListEditor.h"
#include "platform/comctl/MessageRoute.h"
#include "platform/comctl/WindowTable.h"

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class EditControl {
public:
  // Made for each edit window by its procedure, WindowTable<EditControl>::procedure.
  static std::shared_ptr<EditControl> create(HWND window, const CREATESTRUCTA* creation);

  EditControl(HWND window, std::string_view text);

private:
  friend class WindowTable<EditControl>;
  LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

  // One handler per message, found through the table of routes.
  using Route = MessageRoute<EditControl>;
  static const Route ROUTES[];

  LRESULT handleCreate(WPARAM, LPARAM);
  LRESULT handleDestroy(WPARAM, LPARAM);
  LRESULT handlePaint(WPARAM, LPARAM);
  LRESULT handleEraseBackground(WPARAM, LPARAM);
  LRESULT handlePlaced(WPARAM, LPARAM);
  LRESULT handleSetFont(WPARAM font, LPARAM redraw);
  LRESULT handleGetFont(WPARAM, LPARAM);
  LRESULT handleSetText(WPARAM, LPARAM text);
  LRESULT handleGetText(WPARAM size, LPARAM buffer);
  LRESULT handleGetTextLength(WPARAM, LPARAM);
  LRESULT handleGetSelection(WPARAM start, LPARAM end);
  LRESULT handleSetSelection(WPARAM start, LPARAM end);
  LRESULT handleKeyDown(WPARAM key, LPARAM);
  LRESULT handleCharacter(WPARAM byte, LPARAM);
  LRESULT handleLeftButtonDown(WPARAM, LPARAM point);
  LRESULT handleRightButtonDown(WPARAM keys, LPARAM point);

  // After every change: the caret back in view, the box redrawn, and the parent told when the
  // text is not what it was.
  void changed(const std::string& before);
  // Scrolls the text so that the caret is in view and puts the thread's caret there.
  void keepCaretInView();
  // The selection and the caret show in full colour while the edit or its parent has the focus
  // (a list keeps the focus while its edit is open).
  bool active() const;
  HFONT font() const;

  HWND m_window;
  ListEditor m_editor;
  HFONT m_font = nullptr;
  int m_caretHeight = -1;
};

} // namespace platform
