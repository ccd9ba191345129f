/*
 * Runs a one-line text box. Each window message goes through the ROUTES table to one handler,
 * which reads or alters the ListEditor in m_editor. Handlers that may alter the text or the caret
 * copy the text first and finish in changed(), which scrolls, asks for a repaint and sends
 * EN_CHANGE only when the text differs from the copy. Caret placement and the search for a clicked
 * character share TEXT_LEFT, the current font and the editor's scroll, so these have to agree.
 */
#include "platform/comctl/EditControl.h"

#include "platform/api/User.h"
#include "platform/comctl/ListPainter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

namespace {

// The longest text an edit holds, cut at a character boundary.
constexpr std::size_t MAXIMUM_LENGTH = 255;

// Steps from one character boundary to the next and stops before the limit would be passed, so a
// multi-byte character is never split. If a two-byte character begins at byte 254, its end at 256
// is over 255 and the result is 254 bytes long.
std::string_view fitting(std::string_view text) {
  if (text.size() <= MAXIMUM_LENGTH) {
    return text;
  }
  const ListEditor whole(0, text);
  std::size_t end = 0;
  while (end < text.size() && whole.nextBoundary(end) <= MAXIMUM_LENGTH) {
    end = whole.nextBoundary(end);
  }
  return text.substr(0, end);
}

// The pixels of the first `length` bytes of a text in a font.
int widthOf(HFONT font, const std::string& text, std::size_t length) {
  // A memory context lets text be measured outside a paint. Deleting it leaves the font alone,
  // since the font belongs to whoever set it.
  HDC context = CreateCompatibleDC(nullptr);
  SelectObject(context, font);
  SIZE extent{};
  GetTextExtentPoint32A(context, text.data(), static_cast<int>(std::min(length, text.size())), &extent);
  DeleteDC(context);
  return extent.cx;
}

// The text starts 3 pixels into the frame's inside.
constexpr int TEXT_LEFT = 1 + 3;

} // namespace

std::shared_ptr<EditControl> EditControl::create(HWND window, const CREATESTRUCTA* creation) {
  // A window made without a name starts with an empty text.
  return std::make_shared<EditControl>(window, creation && creation->lpszName ? creation->lpszName : "");
}

EditControl::EditControl(HWND window, std::string_view text) : m_window(window), m_editor(0, fitting(text)) {}

const EditControl::Route EditControl::ROUTES[] = {
    {WM_CREATE, &EditControl::handleCreate},
    {WM_DESTROY, &EditControl::handleDestroy},
    {WM_PAINT, &EditControl::handlePaint},
    {WM_ERASEBKGND, &EditControl::handleEraseBackground},
    {WM_MOVE, &EditControl::handlePlaced},
    {WM_SIZE, &EditControl::handlePlaced},
    {WM_SETFONT, &EditControl::handleSetFont},
    {WM_GETFONT, &EditControl::handleGetFont},
    {WM_SETTEXT, &EditControl::handleSetText},
    {WM_GETTEXT, &EditControl::handleGetText},
    {WM_GETTEXTLENGTH, &EditControl::handleGetTextLength},
    {EM_GETSEL, &EditControl::handleGetSelection},
    {EM_SETSEL, &EditControl::handleSetSelection},
    {WM_KEYDOWN, &EditControl::handleKeyDown},
    {WM_CHAR, &EditControl::handleCharacter},
    {WM_LBUTTONDOWN, &EditControl::handleLeftButtonDown},
    {WM_RBUTTONDOWN, &EditControl::handleRightButtonDown},
};

// The bool from routeMessage, not the result, tells whether a handler took the message: 0 is a
// normal answer from a handler and must not fall through to the default procedure.
LRESULT EditControl::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (routeMessage(*this, ROUTES, message, wParam, lParam, result)) {
    return result;
  }
  return DefWindowProcA(m_window, message, wParam, lParam);
}

HFONT EditControl::font() const { return m_font ? m_font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

// The null test comes first because a window without a parent would otherwise compare null with
// null and count as active when nothing has the focus.
bool EditControl::active() const {
  HWND const focus = GetFocus();
  return focus != nullptr && (focus == m_window || focus == GetParent(m_window));
}

// Picks the scroll nearest to the present one that shows the caret. With a client width of 100, 93
// pixels are visible; for a text 200 wide and the caret at 150, the scroll must lie between 57 and
// 107. A scroll of 0 becomes 57, which puts the caret at x = 4 - 57 + 150 = 97.
void EditControl::keepCaretInView() {
  RECT client{};
  GetClientRect(m_window, &client);
  // Two pixels stay free above and below the caret. The floor of 1 matters because the list
  // creates its edit with a size of 0 by 0.
  const int height = std::max<int>(client.bottom - 4, 1);
  // CreateCaret replaces the thread's caret, so it is called only for a new height. The initial
  // m_caretHeight of -1 makes the first call create one.
  if (height != m_caretHeight) {
    CreateCaret(m_window, nullptr, 1, height);
    m_caretHeight = height;
  }
  const std::string& text = m_editor.text();
  HFONT const shown = font();
  const int whole = widthOf(shown, text, text.size());
  // The caret needs 2 pixels at the right of the text's room.
  const int visible = std::max<int>(client.right - 2 - 5, 1);
  const int caret = widthOf(shown, text, m_editor.caret());
  const int lowest = std::max(caret - visible, 0);
  // std::clamp needs its low bound not to exceed its high one. For a text narrower than the room,
  // whole - visible is negative, and the outer max lifts the result back to lowest.
  const int highest = std::max(std::min(caret, whole - visible), lowest);
  m_editor.setScroll(std::clamp(m_editor.scroll(), lowest, highest));
  SetCaretPos(TEXT_LEFT - m_editor.scroll() + caret, 2);
}

// The argument must be a copy taken before the edit; a reference to m_editor.text() would always
// compare equal. The repaint comes before the comparison because the caret or the selection may
// have moved with the text unchanged.
void EditControl::changed(const std::string& before) {
  keepCaretInView();
  InvalidateRect(m_window, nullptr, FALSE);
  if (m_editor.text() == before) {
    return;
  }
  HWND parent = GetParent(m_window);
  if (parent) {
    const WORD id = static_cast<WORD>(GetWindowLongA(m_window, GWL_ID));
    // The parent runs inside this call. A list answers by resizing this window, which comes back
    // here as WM_SIZE, so the editor and the caret must already be up to date.
    SendMessageA(parent, WM_COMMAND, static_cast<WPARAM>(static_cast<DWORD>(MAKELONG(id, EN_CHANGE))),
                 reinterpret_cast<LPARAM>(m_window));
  }
}

// This first call creates the caret.
LRESULT EditControl::handleCreate(WPARAM, LPARAM) {
  keepCaretInView();
  return 0;
}

LRESULT EditControl::handleDestroy(WPARAM, LPARAM) {
  DestroyCaret();
  return 0;
}

LRESULT EditControl::handlePaint(WPARAM, LPARAM) {
  PAINTSTRUCT record{};
  HDC context = BeginPaint(m_window, &record);
  if (!context) {
    return 0;
  }
  RECT client{};
  GetClientRect(m_window, &client);
  // The old font and background mode are kept so that the context goes back to EndPaint as it was
  // received.
  HGDIOBJ const previousFont = SelectObject(context, font());
  const int previousMode = SetBkMode(context, TRANSPARENT);
  ListPainter::paintEdit(context, m_editor, client, active());
  SetBkMode(context, previousMode);
  SelectObject(context, previousFont);
  EndPaint(m_window, &record);
  return 0;
}

LRESULT EditControl::handleEraseBackground(WPARAM, LPARAM) {
  return 1; // the box covers every pixel
}

LRESULT EditControl::handlePlaced(WPARAM, LPARAM) {
  // The input method's spot follows the window; the room for the text follows its width.
  keepCaretInView();
  return 0;
}

// The new font changes every width, so the scroll and the caret are worked out again even when the
// sender asks for no redraw.
LRESULT EditControl::handleSetFont(WPARAM wParam, LPARAM lParam) {
  m_font = reinterpret_cast<HFONT>(wParam);
  keepCaretInView();
  if (LOWORD(static_cast<DWORD_PTR>(lParam))) {
    InvalidateRect(m_window, nullptr, FALSE);
  }
  return 0;
}

LRESULT EditControl::handleGetFont(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_font); }

LRESULT EditControl::handleSetText(WPARAM, LPARAM lParam) {
  const auto* text = reinterpret_cast<const char*>(lParam);
  // A copy, since the next statement replaces the editor that owns the text.
  std::string const before = m_editor.text();
  m_editor = ListEditor(0, fitting(text ? text : ""));
  // As after any replaced text, the caret stands at its start and nothing is selected.
  m_editor.home();
  changed(before);
  return TRUE;
}

LRESULT EditControl::handleGetText(WPARAM wParam, LPARAM lParam) {
  auto* buffer = reinterpret_cast<char*>(lParam);
  // The zero size is refused here because wParam is unsigned and the subtraction below would wrap.
  // The size counts the terminator: with room for 4, "hello" gives "hel" and the answer 3.
  if (!buffer || wParam == 0) {
    return 0;
  }
  const std::string& text = m_editor.text();
  const std::size_t length = std::min<std::size_t>(text.size(), wParam - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return static_cast<LRESULT>(length);
}

LRESULT EditControl::handleGetTextLength(WPARAM, LPARAM) { return static_cast<LRESULT>(m_editor.text().size()); }

// The selection is reported as the whole text or as nothing, in which case both ends are the
// caret's offset. Either pointer may be null; the packed return value carries both ends
// regardless.
LRESULT EditControl::handleGetSelection(WPARAM wParam, LPARAM lParam) {
  const auto start = static_cast<DWORD>(m_editor.wholeTextSelected() ? 0 : m_editor.caret());
  const auto end = static_cast<DWORD>(m_editor.wholeTextSelected() ? m_editor.text().size() : m_editor.caret());
  if (auto* first = reinterpret_cast<DWORD*>(wParam)) {
    *first = start;
  }
  if (auto* last = reinterpret_cast<DWORD*>(lParam)) {
    *last = end;
  }
  return static_cast<LRESULT>(static_cast<DWORD>(MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end))));
}

// Only the whole text can be selected by range; otherwise the caret goes to the range's end. For a
// text of 5 bytes, (0, -1) and (0, 5) select all, (2, 4) puts the caret at 4 and (2, -1) puts it
// at 5.
LRESULT EditControl::handleSetSelection(WPARAM wParam, LPARAM lParam) {
  const auto start = static_cast<INT_PTR>(wParam);
  const auto end = static_cast<INT_PTR>(lParam);
  const auto length = static_cast<INT_PTR>(m_editor.text().size());
  std::string const before = m_editor.text();
  if (start == 0 && (end < 0 || end >= length)) {
    m_editor.selectAll();
  } else if (start < 0) {
    m_editor.placeCaret(m_editor.caret());
  } else {
    m_editor.placeCaret(static_cast<std::size_t>(std::clamp<INT_PTR>(end < 0 ? length : end, 0, length)));
  }
  changed(before);
  return TRUE;
}

LRESULT EditControl::handleKeyDown(WPARAM wParam, LPARAM lParam) {
  std::string const before = m_editor.text();
  switch (static_cast<UINT>(wParam)) {
  case VK_LEFT:
    m_editor.left();
    break;
  case VK_RIGHT:
    m_editor.right();
    break;
  case VK_HOME:
    m_editor.home();
    break;
  case VK_END:
    m_editor.end();
    break;
  case VK_DELETE:
    m_editor.erase();
    break;
  case VK_BACK:
    m_editor.backspace();
    break;
  default:
    // Returns without changed(), as nothing was touched.
    return DefWindowProcA(m_window, WM_KEYDOWN, wParam, lParam);
  }
  changed(before);
  return 0;
}

LRESULT EditControl::handleCharacter(WPARAM wParam, LPARAM) {
  const auto byte = static_cast<unsigned char>(wParam);
  // Control characters are dropped: Backspace also arrives as WM_KEYDOWN, where it is handled, and
  // would otherwise be typed into the text.
  if (byte >= 0x20) {
    std::string const before = m_editor.text();
    m_editor.type(byte);
    changed(before);
  }
  return 0;
}

LRESULT EditControl::handleLeftButtonDown(WPARAM, LPARAM lParam) {
  // The caret goes to the character boundary nearest to the click.
  const int x = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
  const std::string& text = m_editor.text();
  HFONT const shown = font();
  // Turns the window's x into a distance from the text's start, the reverse of the sum that
  // keepCaretInView passes to SetCaretPos.
  const int wanted = x - (TEXT_LEFT - m_editor.scroll());
  std::size_t best = 0;
  int bestDistance = std::abs(wanted);
  for (std::size_t boundary = 0; boundary < text.size();) {
    boundary = m_editor.nextBoundary(boundary);
    const int distance = std::abs(widthOf(shown, text, boundary) - wanted);
    // With boundaries at 0, 7 and 14 pixels and a click at 10, the distances are 10, 3 and 4, so
    // the caret goes to 7. A tie keeps the earlier boundary.
    if (distance < bestDistance) {
      best = boundary;
      bestDistance = distance;
    }
  }
  std::string const before = text;
  m_editor.placeCaret(best);
  changed(before);
  return 0;
}

LRESULT EditControl::handleRightButtonDown(WPARAM wParam, LPARAM lParam) {
  // A right click on the edit is one on what lies under it.
  HWND parent = GetParent(m_window);
  if (!parent) {
    return DefWindowProcA(m_window, WM_RBUTTONDOWN, wParam, lParam);
  }
  // The casts to SHORT keep negative coordinates negative.
  POINT point{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))),
              static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
  ClientToScreen(m_window, &point);
  ScreenToClient(parent, &point);
  return SendMessageA(parent, WM_RBUTTONDOWN, wParam,
                      static_cast<LPARAM>(MAKELONG(static_cast<WORD>(point.x), static_cast<WORD>(point.y))));
}

} // namespace platform
