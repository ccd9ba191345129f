#pragma once
// Draws a report list through a device context: the header with the column texts, the rows that
// meet the dirty rectangle with their selection, the in-place edit, and the scroll bar. Reads the
// model and the view state, changes neither, and leaves the context's selections as it found them.

#include "platform/api/Gdi.h"
#include "platform/comctl/ListEditor.h"
#include "platform/comctl/ListGeometry.h"
#include "platform/comctl/ListModel.h"

namespace platform {

struct ListViewState {
  int top = 0;
  bool focused = false;
  bool showSelectionAlways = false;
  HFONT font = nullptr; // 0 draws with the context's font
  const ListEditor* editor = nullptr;
};

class ListPainter {
public:
  static constexpr COLORREF BACKGROUND = RGB(255, 255, 255);
  static constexpr COLORREF TEXT = RGB(0, 0, 0);
  static constexpr COLORREF HEADER_FACE = RGB(240, 240, 240);
  static constexpr COLORREF HEADER_LINE = RGB(160, 160, 160);
  static constexpr COLORREF SELECTION = RGB(0, 120, 215);
  static constexpr COLORREF SELECTION_TEXT = RGB(255, 255, 255);
  static constexpr COLORREF INACTIVE_SELECTION = RGB(204, 204, 204);
  static constexpr COLORREF SCROLL_TRACK = RGB(240, 240, 240);
  static constexpr COLORREF SCROLL_THUMB = RGB(192, 192, 192);
  static constexpr COLORREF SCROLL_ARROW = RGB(96, 96, 96);

  static void paint(HDC context, const RECT& dirty, const ListModel& model, const ListGeometry& geometry,
                    const ListViewState& state);
  // An edit's framed box with its text, scrolled by the editor's scroll, in the context's font;
  // the selection and the caret show in full colour only while the edit is active (its list has
  // the focus).
  static void paintEdit(HDC context, const ListEditor& editor, const RECT& box, bool active);
};

} // namespace platform
