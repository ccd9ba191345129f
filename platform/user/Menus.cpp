// The menu calls of the platform API, the system menu of each window, and the popup that shows a
// menu: a window of its own class, drawn with the drawing calls, worked with the mouse or with
// Up, Down, Enter, Escape and the mnemonic letters, in a modal loop on the calling thread.

#include "platform/api/Gdi.h"
#include "platform/api/Kernel.h"
#include "platform/api/User.h"
#include "platform/gdi/MnemonicText.h"
#include "platform/gdi/ScreenResolution.h"
#include "platform/user/LockedWindow.h"
#include "platform/user/MenuTable.h"
#include "platform/user/WindowInternals.h"
#include "platform/user/WindowManager.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace platform {

namespace {

// The menu's sizes at 96 dpi, scaled to the screen as the stock font is, so that a row always holds
// its text.
int itemHeight() { return scaledForScreen(20); }
int separatorHeight() { return scaledForScreen(7); }
int textMargin() { return scaledForScreen(20); }
int border() { return scaledForScreen(2); }

// What the popup window shows; owned by trackMenu for the length of its loop.
struct MenuTracking {
  // A copy taken when the menu opens, so later changes to the table do not show in an open popup,
  // and indexes into it stay valid throughout the loop.
  std::vector<MenuItem> items;
  // Index into items, or -1 while nothing is highlighted, which is how it stays when no item can
  // be selected.
  int selected = -1;
  int width = 0;
  // Stays empty when the menu is dismissed, which is how the caller tells a dismissal from an item
  // whose id is 0.
  std::optional<UINT> chosen;
  // Ends the loop in trackMenu. It is set by menuProcedure for a mouse choice and by menuTakes for
  // keys and outside presses.
  bool done = false;
};

bool selectable(const MenuItem& item) { return item.type != MFT_SEPARATOR && (item.state & MFS_GRAYED) == 0; }

// The text as shown: without the mnemonic's '&', split at the tab into label and key name.
void splitText(const std::string& text, std::string& label, std::string& keys, char& mnemonic) {
  std::size_t tab = text.find('\t');
  keys = tab == std::string::npos ? std::string() : text.substr(tab + 1);
  // Without a tab, the search result is npos and substr takes the whole text, so the label needs
  // no separate case.
  MnemonicText shown = MnemonicText::parse(std::string_view(text).substr(0, tab));
  label = std::move(shown.shown);
  mnemonic = shown.mnemonic;
}

// Adds up the rows above the index. At 96 dpi, a text item, a separator and another text item
// start at 2, 22 and 29. Painting and hit testing both use this, so the row drawn is the row
// clicked.
int itemTop(const MenuTracking& tracking, int index) {
  int top = border();
  for (int i = 0; i < index; ++i) {
    top += tracking.items[i].type == MFT_SEPARATOR ? separatorHeight() : itemHeight();
  }
  return top;
}

// Only the height counts here, and a point on the top or bottom border gives -1. Each row includes
// its first pixel and excludes the one after its last, so neighbouring rows never both match.
int itemAt(const MenuTracking& tracking, int y) {
  for (int i = 0; i < static_cast<int>(tracking.items.size()); ++i) {
    int top = itemTop(tracking, i);
    int height = tracking.items[i].type == MFT_SEPARATOR ? separatorHeight() : itemHeight();
    if (y >= top && y < top + height) {
      return i;
    }
  }
  return -1;
}

// Finds the popup's size from its items, using the font that paintMenu draws with. At 96 dpi, a
// label 60 wide with a key name 40 wide needs 60 + (40 + 20) + 2 * 20 = 160, and the two borders
// make it 164. Without a screen context, the minimum width stands and only the height depends on
// the items.
SIZE measureMenu(MenuTracking& tracking) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ oldFont = dc ? SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT)) : nullptr;
  int widest = scaledForScreen(80);
  int height = 2 * border();
  for (const MenuItem& item : tracking.items) {
    height += item.type == MFT_SEPARATOR ? separatorHeight() : itemHeight();
    if (item.type == MFT_SEPARATOR || !dc) {
      continue;
    }
    std::string label;
    std::string keys;
    char mnemonic = 0;
    splitText(item.text, label, keys, mnemonic);
    SIZE labelSize{0, 0};
    SIZE keysSize{0, 0};
    GetTextExtentPoint32A(dc, label.c_str(), static_cast<int>(label.size()), &labelSize);
    if (!keys.empty()) {
      GetTextExtentPoint32A(dc, keys.c_str(), static_cast<int>(keys.size()), &keysSize);
      keysSize.cx += textMargin();
    }
    widest = std::max<int>(widest, labelSize.cx + keysSize.cx + 2 * textMargin());
  }
  if (dc) {
    // The stock font must be out of the context before the context is given back.
    SelectObject(dc, oldFont);
    ReleaseDC(nullptr, dc);
  }
  tracking.width = widest + 2 * border();
  return SIZE{tracking.width, height};
}

void paintMenu(HWND window, MenuTracking& tracking) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  if (!dc) {
    return;
  }
  RECT client{};
  GetClientRect(window, &client);
  // The whole client area is painted here, background included, which is why menuProcedure can
  // answer WM_ERASEBKGND without drawing anything.
  FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
  RECT edges[] = {{0, 0, client.right, 1},
                  {0, 0, 1, client.bottom},
                  {client.right - 1, 0, client.right, client.bottom},
                  {0, client.bottom - 1, client.right, client.bottom}};
  for (const RECT& edge : edges) {
    FillRect(dc, &edge, GetSysColorBrush(COLOR_BTNSHADOW));
  }
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < static_cast<int>(tracking.items.size()); ++i) {
    const MenuItem& item = tracking.items[i];
    int top = itemTop(tracking, i);
    if (item.type == MFT_SEPARATOR) {
      RECT line{border() + 2, top + separatorHeight() / 2, client.right - border() - 2,
                top + separatorHeight() / 2 + 1};
      FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
      continue;
    }
    RECT row{border(), top, client.right - border(), top + itemHeight()};
    bool highlighted = i == tracking.selected;
    if (highlighted) {
      FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    // Grey is tested first, so a disabled item keeps its grey text whatever the selection is.
    int colour = (item.state & MFS_GRAYED) != 0 ? COLOR_GRAYTEXT : highlighted ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
    SetTextColor(dc, GetSysColor(colour));
    std::string label;
    std::string keys;
    char mnemonic = 0;
    splitText(item.text, label, keys, mnemonic);
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, label.c_str(), static_cast<int>(label.size()), &size);
    // Centres the text in its row: at 96 dpi, text 12 high in a row of 20 starts 4 below the row's
    // top.
    int textTop = top + (itemHeight() - size.cy) / 2;
    TextOutA(dc, border() + textMargin(), textTop, label.c_str(), static_cast<int>(label.size()));
    if (!keys.empty()) {
      SIZE keysSize{0, 0};
      GetTextExtentPoint32A(dc, keys.c_str(), static_cast<int>(keys.size()), &keysSize);
      // Key names are aligned on the right, half a margin inside the border. In a menu 164 wide at
      // 96 dpi, a key name 40 wide starts at 164 - 2 - 10 - 40 = 112.
      TextOutA(dc, client.right - border() - textMargin() / 2 - keysSize.cx, textTop, keys.c_str(),
               static_cast<int>(keys.size()));
    }
  }
  SelectObject(dc, oldFont);
  EndPaint(window, &paint);
}

// Null until trackMenu has stored the pointer, and again once it has cleared it. Messages sent
// while the window is being created or destroyed therefore find no tracking, and menuProcedure has
// to allow for that.
MenuTracking* trackingOf(HWND window) { return reinterpret_cast<MenuTracking*>(GetWindowLongA(window, GWL_USERDATA)); }

// Handles what reaches the popup itself: painting, highlighting under the pointer, and choosing by
// button release. It only records the result in the tracking; trackMenu's loop sees it and closes
// the window.
LRESULT menuProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MenuTracking* tracking = trackingOf(window);
  switch (message) {
  case WM_PAINT:
    if (tracking) {
      paintMenu(window, *tracking);
      return 0;
    }
    break;
  case WM_ERASEBKGND:
    // Claims the background as erased, so that a repaint for a new selection does not flash.
    return 1;
  case WM_MOUSEMOVE:
    if (tracking) {
      // The coordinate is signed: a pointer above the window gives a high word such as 0xFFFF,
      // which must read as -1 and not as 65535.
      int index = itemAt(*tracking, static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam))));
      // Repaints only when the selection really changes. Over a separator, a grey item or the
      // border, the previous highlight stays.
      if (index >= 0 && selectable(tracking->items[index]) && index != tracking->selected) {
        tracking->selected = index;
        InvalidateRect(window, nullptr, FALSE);
      }
    }
    return 0;
  case WM_LBUTTONUP:
  case WM_RBUTTONUP:
    if (tracking) {
      int index = itemAt(*tracking, static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam))));
      // A release over a separator, a grey item or the border chooses nothing and leaves the menu
      // open.
      if (index >= 0 && selectable(tracking->items[index])) {
        tracking->chosen = tracking->items[index].id;
        tracking->done = true;
      }
    }
    return 0;
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN:
  case WM_CONTEXTMENU:
    // Presses and context menu requests are swallowed, so that default handling does not act on
    // them while the menu is open.
    return 0;
  default:
    break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void ensureMenuClass() {
  // The class is registered once per process, however many threads open menus.
  static std::once_flag registered;
  std::call_once(registered, [] {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = menuProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = menuClassName;
    RegisterClassA(&windowClass);
  });
}

// Steps to the next selectable item in the direction of 1 or -1, wrapping at both ends. With three
// items and the first selected, moving up gives (0 - 1 + 3) % 3 = 2, the last. With nothing
// selected, it starts at the first item going down or the last going up. After one full round
// without a selectable item, the selection stays as it was.
void moveSelection(MenuTracking& tracking, int direction) {
  int count = static_cast<int>(tracking.items.size());
  if (count == 0) {
    return;
  }
  int index = tracking.selected;
  for (int step = 0; step < count; ++step) {
    // Adding count before the remainder keeps the value from going negative, since the remainder
    // of a negative number is negative in C++.
    index = index < 0 ? (direction > 0 ? 0 : count - 1) : (index + direction + count) % count;
    if (selectable(tracking.items[index])) {
      tracking.selected = index;
      return;
    }
  }
}

// The point is in client coordinates and signed, so positions left of or above the window fail the
// test against zero.
bool insideClient(HWND window, LPARAM point) {
  RECT client{};
  GetClientRect(window, &client);
  int x = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(point)));
  int y = static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(point)));
  return x >= 0 && y >= 0 && x < client.right && y < client.bottom;
}

// Keys and clicks go to the menu while it is open; true when the message was the menu's.
bool menuTakes(const MSG& message, HWND popup, MenuTracking& tracking) {
  switch (message.message) {
  case WM_KEYDOWN:
  case WM_SYSKEYDOWN:
    switch (message.wParam) {
    case VK_UP:
      moveSelection(tracking, -1);
      InvalidateRect(popup, nullptr, FALSE);
      return true;
    case VK_DOWN:
      moveSelection(tracking, 1);
      InvalidateRect(popup, nullptr, FALSE);
      return true;
    case VK_RETURN:
      // Enter with nothing selected closes the menu without a choice.
      if (tracking.selected >= 0) {
        tracking.chosen = tracking.items[tracking.selected].id;
      }
      tracking.done = true;
      return true;
    case VK_ESCAPE:
    case VK_MENU:
    case VK_F10:
      tracking.done = true;
      return true;
    default:
      // Other keys are swallowed too, so that nothing typed reaches the program's windows while
      // the menu is open.
      return true;
    }
  case WM_KEYUP:
  case WM_SYSKEYUP:
    return true;
  case WM_CHAR:
  case WM_SYSCHAR: {
    char typed = static_cast<char>(std::toupper(static_cast<int>(message.wParam & 0xFF)));
    for (const MenuItem& item : tracking.items) {
      std::string label;
      std::string keys;
      char mnemonic = 0;
      splitText(item.text, label, keys, mnemonic);
      if (mnemonic != 0 && mnemonic == typed && selectable(item)) {
        tracking.chosen = item.id;
        tracking.done = true;
        break;
      }
    }
    return true;
  }
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN:
  case WM_MBUTTONDOWN:
    // A press outside the menu dismisses it. While the menu holds the pointer, the display may
    // report such a press on the menu itself, outside its rectangle.
    if (message.hwnd != popup || !insideClient(popup, message.lParam)) {
      tracking.done = true;
      return true;
    }
    return false;
  case WM_LBUTTONUP:
  case WM_RBUTTONUP:
  case WM_MOUSEMOVE:
    // Releases and moves over the popup are dispatched to menuProcedure; those for other windows
    // are dropped, so the program does not react to the pointer under an open menu.
    return message.hwnd != popup;
  default:
    return false;
  }
}

} // namespace

std::optional<UINT> trackMenu(HMENU menu, int x, int y, HWND owner) {
  MenuTracking tracking;
  if (!MenuTable::instance().items(menu, tracking.items)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return std::nullopt;
  }
  ensureMenuClass();
  // Highlights the first selectable item, so that Enter works at once.
  moveSelection(tracking, 1);
  SIZE size = measureMenu(tracking);
  SIZE screen = WindowManager::instance().display().screenSize();
  // Moves the menu back onto the screen. One 164 wide asked for at 700 on a screen 800 wide opens
  // at 636. A menu larger than the screen starts at 0, so its beginning stays visible.
  x = std::max(0, std::min<int>(x, screen.cx - size.cx));
  y = std::max(0, std::min<int>(y, screen.cy - size.cy));
  HWND popup = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, menuClassName, "", WS_POPUP, x, y, size.cx, size.cy,
                               owner, nullptr, GetModuleHandleA(nullptr), nullptr);
  if (!popup) {
    return std::nullopt;
  }
  // The pointer refers to a local variable, so it is valid only during this call. It is stored
  // before the window is shown, so that the first paint already finds the items.
  SetWindowLongA(popup, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&tracking));
  if (owner) {
    SendMessageA(owner, WM_ENTERMENULOOP, FALSE, 0);
  }
  ShowWindow(popup, SW_SHOWNA);
  MSG message{};
  // A program's handler may destroy the popup while messages are dispatched; without the window
  // test, the loop would go on waiting for a menu that is gone.
  while (!tracking.done && IsWindow(popup)) {
    if (!GetMessageA(&message, nullptr, 0, 0)) {
      // The quit request belongs to the thread's own loop: leave the menu and pass it on.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (menuTakes(message, popup, tracking)) {
      continue;
    }
    // Messages for other windows pass through here as well, so the program's painting and timers
    // go on while the menu is open.
    DispatchMessageA(&message);
  }
  // Cleared before the window goes, so that messages sent during its destruction do not reach the
  // tracking.
  SetWindowLongA(popup, GWL_USERDATA, 0);
  DestroyWindow(popup);
  if (owner) {
    // Sent on every way out of the loop, a quit request included, so that it pairs with
    // WM_ENTERMENULOOP above.
    SendMessageA(owner, WM_EXITMENULOOP, FALSE, 0);
  }
  return tracking.chosen;
}

// Opens the system menu of the top-level window that holds the given one, and posts the chosen
// command to that window. What it needs from the window is copied under the manager's lock, and
// the lock is released before the menu is touched: GetSystemMenu takes the same mutex, and the
// modal loop must not run with it held.
void openSystemMenu(HWND window, int x, int y) {
  WindowManager& manager = WindowManager::instance();
  HWND top = nullptr;
  ShowState state = ShowState::Normal;
  DWORD style = 0;
  {
    std::lock_guard lock(manager.mutex());
    top = manager.topLevelOf(window);
    Window* topWindow = manager.find(top);
    if (!topWindow || (topWindow->style & WS_SYSMENU) == 0) {
      return;
    }
    state = topWindow->showState;
    style = topWindow->style;
    // A point of -1, -1 stands for no position, and the menu then opens at the window's client
    // origin.
    if (x == -1 && y == -1) {
      POINT origin = manager.clientOriginOnScreen(*topWindow);
      x = origin.x;
      y = origin.y;
    }
  }
  HMENU menu = GetSystemMenu(top, FALSE);
  if (!menu) {
    return;
  }
  // Moving and sizing with the keyboard are the desktop window manager's to do.
  bool managed = manager.display().windowManagerRuns();
  MenuTable& table = MenuTable::instance();
  // The states are worked out afresh at each opening, since the window may have changed in
  // between. For a minimized window, Restore is enabled, Move, Size and Minimize are grey, and
  // Maximize depends on the window having WS_MAXIMIZEBOX.
  table.setState(menu, SC_RESTORE, state == ShowState::Normal ? MFS_GRAYED : MFS_ENABLED);
  table.setState(menu, SC_MOVE, managed && state == ShowState::Normal ? MFS_ENABLED : MFS_GRAYED);
  table.setState(menu, SC_SIZE,
                 managed && state == ShowState::Normal && (style & WS_THICKFRAME) ? MFS_ENABLED : MFS_GRAYED);
  table.setState(menu, SC_MINIMIZE,
                 state != ShowState::Minimized && (style & WS_MINIMIZEBOX) ? MFS_ENABLED : MFS_GRAYED);
  table.setState(menu, SC_MAXIMIZE,
                 state != ShowState::Maximized && (style & WS_MAXIMIZEBOX) ? MFS_ENABLED : MFS_GRAYED);
  std::optional<UINT> chosen = trackMenu(menu, x, y, top);
  // The window may have been destroyed while its menu was open. The command is posted rather than
  // sent, so it is handled from the message queue and not inside this call.
  if (chosen && IsWindow(top)) {
    PostMessageA(top, WM_SYSCOMMAND, *chosen, 0);
  }
}

} // namespace platform

using platform::MenuItem;
using platform::MenuTable;
using platform::WindowManager;

// Creates the window's menu at the first request and returns the same handle afterwards. With
// revert set, it drops the menu and returns null, and the next plain request builds a standard one
// again.
HMENU GetSystemMenu(HWND window, BOOL revert) {
  HMENU discarded = nullptr;
  HMENU menu = nullptr;
  {
    platform::LockedWindow found(window);
    if (!found) {
      return nullptr;
    }
    if (revert) {
      discarded = found->systemMenu;
      found->systemMenu = nullptr;
    } else {
      if (!found->systemMenu) {
        // Takes the table's mutex while the manager's is held. Code that needs both must keep this
        // order; taking them the other way round could deadlock.
        found->systemMenu = MenuTable::instance().create(platform::standardSystemMenu());
      }
      menu = found->systemMenu;
    }
  }
  if (discarded) {
    MenuTable::instance().destroy(discarded);
  }
  return menu;
}

BOOL DestroyMenu(HMENU menu) {
  if (!MenuTable::instance().destroy(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// Builds an item from the fields that fMask names; the others keep the defaults of MenuItem, which
// give an enabled text item with id 0.
BOOL InsertMenuItemA(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOA* info) {
  if (!info || (info->cbSize != 44 && info->cbSize != sizeof(MENUITEMINFOA))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  MenuItem entry;
  if (info->fMask & (MIIM_TYPE | MIIM_FTYPE)) {
    // Only the separator bit is kept, because the rest of the menu code compares the type with
    // MFT_SEPARATOR for equality and another flag beside it would defeat that.
    entry.type = info->fType & MFT_SEPARATOR;
  }
  // The text is copied, so the caller may release its buffer after the call.
  if ((info->fMask & (MIIM_TYPE | MIIM_STRING)) && entry.type != MFT_SEPARATOR && info->dwTypeData) {
    entry.text = info->dwTypeData;
  }
  if (info->fMask & MIIM_ID) {
    entry.id = info->wID;
  }
  if (info->fMask & MIIM_STATE) {
    entry.state = info->fState;
  }
  if (info->fMask & MIIM_SUBMENU) {
    entry.subMenu = info->hSubMenu;
  }
  if (info->fMask & MIIM_DATA) {
    entry.data = info->dwItemData;
  }
  if (!MenuTable::instance().insert(menu, item, byPosition != FALSE, entry)) {
    // The table reports failure without a cause, so the item count tells an unknown menu from a
    // command id that was not found.
    SetLastError(GetMenuItemCount(menu) < 0 ? ERROR_INVALID_MENU_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

int GetMenuItemCount(HMENU menu) {
  std::vector<MenuItem> items;
  if (!MenuTable::instance().items(menu, items)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return -1;
  }
  return static_cast<int>(items.size());
}

// Returns 0xFFFFFFFF for a bad menu, a bad position or an item that opens a submenu, and 0 for a
// separator. The thread's error is left alone.
UINT GetMenuItemID(HMENU menu, int position) {
  std::vector<MenuItem> items;
  if (!MenuTable::instance().items(menu, items) || position < 0 || position >= static_cast<int>(items.size())) {
    return 0xFFFFFFFF;
  }
  const MenuItem& entry = items[position];
  if (entry.subMenu) {
    return 0xFFFFFFFF;
  }
  return entry.type == MFT_SEPARATOR ? 0 : entry.id;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
  std::vector<MenuItem> items;
  if (!MenuTable::instance().items(menu, items)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return 0;
  }
  int at = MenuTable::instance().position(menu, item, (flags & MF_BYPOSITION) != 0);
  if (at < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string& text = items[at].text;
  // Without room for a result, the call only reports the length in bytes, so a caller can ask
  // first and then allocate one byte more for the terminator.
  if (!buffer || size <= 0) {
    return static_cast<int>(text.size());
  }
  // One byte is kept for the terminator: "Open" with a size of 3 gives "Op" and returns 2.
  std::size_t length = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return static_cast<int>(length);
}
