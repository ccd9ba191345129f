// MessageBoxA: a modal dialog window on the calling thread with the text, an icon and an OK
// button. Its loop keeps serving messages sent to the thread. Enter, Space, Escape, a click on
// OK or a close request dismisses it. While it is up, its owner takes no input. A display that cannot show dialogs gets
// the text on standard error instead.

#include "platform/api/Gdi.h"
#include "platform/api/Kernel.h"
#include "platform/api/User.h"
#include "platform/gdi/ScreenResolution.h"
#include "platform/user/StandardError.h"
#include "platform/user/WindowManager.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr const char* dialogClassName = "#32770";
// The box's sizes at 96 dpi, scaled to the screen as the stock font is.
int margin() { return platform::scaledForScreen(12); }
int iconSize() { return platform::scaledForScreen(32); }
int buttonWidth() { return platform::scaledForScreen(80); }
int buttonHeight() { return platform::scaledForScreen(24); }

// Lives on MessageBoxA's stack. The window reaches it through its user data, and both measure and
// paint rely on the lines and type being set beforehand.
struct MessageBoxState {
  std::vector<std::string> lines;
  UINT type = 0;
  // Replaced by the font's height in measure; this value serves when there is no screen context.
  int lineHeight = 16;
  // In client coordinates, set by measure and used by both paint and the click test, so that the
  // button drawn is the button that answers.
  RECT button{};
  bool done = false;
};

MessageBoxState* stateOf(HWND window) {
  return reinterpret_cast<MessageBoxState*>(GetWindowLongA(window, GWL_USERDATA));
}

// Splits at line feeds and drops a carriage return before each, so "a\r\nb" gives "a" and "b".
// Empty text gives one empty line, so the result is never empty; a final line feed adds an empty
// line at the end.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    lines.push_back(line);
    if (end == std::string::npos) {
      return lines;
    }
    start = end + 1;
  }
}

void drawIcon(HDC dc, UINT type, int x, int y) {
  if ((type & 0xF0) != MB_ICONHAND) {
    return;
  }
  HPEN outline = CreatePen(PS_SOLID, 1, RGB(128, 0, 0));
  HBRUSH fill = CreateSolidBrush(RGB(220, 0, 0));
  // The first pen and brush returned are the context's own. They are put back at the end, since an
  // object must not be deleted while it is selected.
  HGDIOBJ oldPen = SelectObject(dc, outline);
  HGDIOBJ oldBrush = SelectObject(dc, fill);
  Ellipse(dc, x, y, x + iconSize(), y + iconSize());
  HPEN cross = CreatePen(PS_SOLID, platform::scaledForScreen(3), RGB(255, 255, 255));
  // The return value is ignored here because it is only the outline pen; the context's own pen is
  // already held in oldPen.
  SelectObject(dc, cross);
  // The cross spans the middle three eighths of the circle each way.
  int inner = iconSize() * 10 / 32;
  int outer = iconSize() * 22 / 32;
  MoveToEx(dc, x + inner, y + inner, nullptr);
  LineTo(dc, x + outer, y + outer);
  MoveToEx(dc, x + outer, y + inner, nullptr);
  LineTo(dc, x + inner, y + outer);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(cross);
  DeleteObject(outline);
  DeleteObject(fill);
}

void paint(HWND window, MessageBoxState& state) {
  PAINTSTRUCT paintRecord;
  HDC dc = BeginPaint(window, &paintRecord);
  if (!dc) {
    return;
  }
  RECT client{};
  GetClientRect(window, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  drawIcon(dc, state.type, margin(), margin());
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  // The indent must match iconPart in measure, or the text would run past the width reserved for
  // it.
  int textLeft = margin() + ((state.type & 0xF0) != 0 ? iconSize() + margin() : 0);
  int textHeight = state.lineHeight * static_cast<int>(state.lines.size());
  int top = margin() + std::max(0, (iconSize() - textHeight) / 2);
  for (const std::string& line : state.lines) {
    TextOutA(dc, textLeft, top, line.c_str(), static_cast<int>(line.size()));
    top += state.lineHeight;
  }
  const RECT& button = state.button;
  FillRect(dc, &button, GetSysColorBrush(COLOR_3DDKSHADOW));
  // The button is three nested rectangles, each one pixel smaller on every side, which leaves a
  // dark frame, a light edge and a plain face.
  RECT face{button.left + 1, button.top + 1, button.right - 1, button.bottom - 1};
  FillRect(dc, &face, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
  RECT inner{face.left + 1, face.top + 1, face.right - 1, face.bottom - 1};
  FillRect(dc, &inner, GetSysColorBrush(COLOR_BTNFACE));
  SIZE okSize{0, 0};
  GetTextExtentPoint32A(dc, "OK", 2, &okSize);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  TextOutA(dc, button.left + (buttonWidth() - okSize.cx) / 2, button.top + (buttonHeight() - okSize.cy) / 2, "OK", 2);
  SelectObject(dc, oldFont);
  EndPaint(window, &paintRecord);
}

LRESULT dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MessageBoxState* state = stateOf(window);
  // Messages sent during creation and destruction arrive while no state is attached, and get the
  // default handling.
  if (!state) {
    return DefWindowProcA(window, message, wParam, lParam);
  }
  switch (message) {
  case WM_PAINT:
    paint(window, *state);
    return 0;
  case WM_ERASEBKGND:
    return 1;
  case WM_CLOSE:
    // The window is not destroyed here: MessageBoxA's loop ends on the flag and then enables the
    // owner and destroys the dialog itself.
    state->done = true;
    return 0;
  case WM_KEYDOWN:
    if (wParam == VK_RETURN || wParam == VK_SPACE || wParam == VK_ESCAPE) {
      state->done = true;
    }
    return 0;
  case WM_LBUTTONUP: {
    int x = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
    int y = static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)));
    const RECT& button = state->button;
    // The right and bottom edges are outside, as in the filled rectangle. With a button from 60 to
    // 140, x = 139 hits and x = 140 misses.
    if (x >= button.left && x < button.right && y >= button.top && y < button.bottom) {
      state->done = true;
    }
    return 0;
  }
  case WM_CONTEXTMENU:
    return 0;
  default:
    return DefWindowProcA(window, message, wParam, lParam);
  }
}

void ensureDialogClass() {
  static std::once_flag registered;
  std::call_once(registered, [] {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = dialogProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = dialogClassName;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    RegisterClassA(&windowClass);
  });
}

SIZE measure(MessageBoxState& state, const std::string& caption) {
  HDC dc = GetDC(nullptr);
  int widest = 0;
  if (dc) {
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    for (const std::string& line : state.lines) {
      SIZE size{0, 0};
      GetTextExtentPoint32A(dc, line.c_str(), static_cast<int>(line.size()), &size);
      widest = std::max<int>(widest, size.cx);
      // At least 1, so that lines always advance when drawn.
      state.lineHeight = std::max<int>(size.cy, 1);
    }
    SIZE captionSize{0, 0};
    GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &captionSize);
    // The caption is measured with the same font and counts towards the width, so that a short
    // message does not cut a long title.
    widest = std::max<int>(widest, captionSize.cx);
    SelectObject(dc, oldFont);
    ReleaseDC(nullptr, dc);
  }
  int iconPart = (state.type & 0xF0) != 0 ? iconSize() + margin() : 0;
  int width = std::max(margin() + iconPart + widest + margin(), buttonWidth() + 2 * margin());
  width = std::max(width, platform::scaledForScreen(200));
  int textHeight = state.lineHeight * static_cast<int>(state.lines.size());
  int body = std::max(iconSize(), textHeight);
  int height = margin() + body + margin() + buttonHeight() + margin();
  int buttonLeft = (width - buttonWidth()) / 2;
  int buttonTop = margin() + body + margin();
  state.button = RECT{buttonLeft, buttonTop, buttonLeft + buttonWidth(), buttonTop + buttonHeight()};
  return SIZE{width, height};
}

} // namespace

// Shows the box and returns IDOK however it was dismissed, or 0 when the window could not be
// created.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  std::string message = text ? text : "";
  std::string title = caption ? caption : "Error";
  platform::WindowManager& manager = platform::WindowManager::instance();
  // This path shows no window and does not wait, so a program without dialogs goes on at once. The
  // caption is not written.
  if (!manager.display().showsDialogs()) {
    platform::writeStandardError(message + "\n");
    return IDOK;
  }
  ensureDialogClass();
  MessageBoxState state;
  state.lines = splitLines(message);
  state.type = type;
  SIZE client = measure(state, title);
  // The measured size is that of the client area, so the frame on both sides and the caption are
  // added to get the window's size.
  int frameX = GetSystemMetrics(SM_CXFRAME);
  int frameY = GetSystemMetrics(SM_CYFRAME);
  int width = client.cx + 2 * frameX;
  int height = client.cy + GetSystemMetrics(SM_CYCAPTION) + 2 * frameY;
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  // The box is centred on its owner, or on the screen when there is none. For an owner from 100 to
  // 500 and a box 206 wide, the left edge is 100 + (400 - 206) / 2 = 197. A negative result
  // becomes 0.
  if (owner && IsWindow(owner)) {
    GetWindowRect(owner, &area);
  }
  int x = std::max<int>(0, area.left + (area.right - area.left - width) / 2);
  int y = std::max<int>(0, area.top + (area.bottom - area.top - height) / 2);
  HWND dialog = CreateWindowExA(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, dialogClassName, title.c_str(),
                                WS_POPUP | WS_CAPTION | WS_SYSMENU, x, y, width, height, owner, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
  if (!dialog) {
    return 0;
  }
  // Attached before the dialog is shown, so that the first paint finds the text.
  SetWindowLongA(dialog, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  // The box is modal for its owner: the owner takes no input until the box is gone.
  bool ownerDisabled = owner && IsWindow(owner) && IsWindowEnabled(owner);
  // An owner that was already disabled is left out, so that closing the box does not enable a
  // window the program had disabled itself.
  if (ownerDisabled) {
    EnableWindow(owner, FALSE);
  }
  ShowWindow(dialog, SW_SHOW);
  SetFocus(dialog);
  MSG next{};
  // The window test ends the loop if something other than the box's own handling destroys the
  // dialog.
  while (!state.done && IsWindow(dialog)) {
    if (!GetMessageA(&next, nullptr, 0, 0)) {
      // The quit request belongs to the thread's own loop: close the box and pass it on.
      PostQuitMessage(static_cast<int>(next.wParam));
      break;
    }
    TranslateMessage(&next);
    DispatchMessageA(&next);
  }
  if (ownerDisabled) {
    // The owner is enabled before the dialog is destroyed, so that it can take the activation
    // back.
    EnableWindow(owner, TRUE);
  }
  // The state is about to go out of scope, so the window lets go of it before its last messages
  // arrive.
  SetWindowLongA(dialog, GWL_USERDATA, 0);
  DestroyWindow(dialog);
  return IDOK;
}
