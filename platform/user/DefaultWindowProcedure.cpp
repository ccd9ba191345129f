// DefWindowProcA: what a window does with the messages its procedure leaves to the platform.

#include "platform/api/Gdi.h"
#include "platform/api/Kernel.h"
#include "platform/api/User.h"
#include "platform/user/WindowInternals.h"
#include "platform/user/WindowManager.h"

#include <algorithm>
#include <cstring>

using platform::WindowManager;

namespace {

// Writes parent only when it returns true. The lock ends with the call, so the caller can send
// messages to the parent without holding it.
bool isChildWindow(HWND window, HWND& parent) {
  WindowManager& manager = WindowManager::instance();
  std::lock_guard lock(manager.mutex());
  platform::Window* found = manager.find(window);
  if (!found || !found->isChild()) {
    return false;
  }
  parent = found->parent;
  return true;
}

HWND topLevelOf(HWND window) {
  WindowManager& manager = WindowManager::instance();
  std::lock_guard lock(manager.mutex());
  return manager.topLevelOf(window);
}

// The window's own text is changed under the lock; the display is told afterwards, and only for a
// window that has a surface. An unknown window gives FALSE.
LRESULT setText(HWND window, LPCSTR text) {
  WindowManager& manager = WindowManager::instance();
  bool hasSurface = false;
  std::string title = text ? text : "";
  {
    std::lock_guard lock(manager.mutex());
    platform::Window* found = manager.find(window);
    if (!found) {
      return FALSE;
    }
    found->text = title;
    hasSurface = found->hasSurface;
  }
  if (hasSurface) {
    manager.display().setTitle(window, title);
  }
  return TRUE;
}

LRESULT getText(HWND window, WPARAM size, LPSTR buffer, bool lengthOnly) {
  WindowManager& manager = WindowManager::instance();
  std::lock_guard lock(manager.mutex());
  platform::Window* found = manager.find(window);
  if (!found) {
    return 0;
  }
  if (lengthOnly) {
    return static_cast<LRESULT>(found->text.size());
  }
  if (!buffer || size == 0) {
    return 0;
  }
  // The size counts the terminator: "Notepad" read with a size of 4 copies "Not" and returns 3. A
  // size of 0 was turned away above, as size - 1 would wrap to a huge number.
  std::size_t length = std::min<std::size_t>(found->text.size(), size - 1);
  std::memcpy(buffer, found->text.data(), length);
  buffer[length] = '\0';
  return static_cast<LRESULT>(length);
}

LRESULT eraseBackground(HWND window, HDC dc) {
  HBRUSH brush = reinterpret_cast<HBRUSH>(GetClassLongA(window, GCL_HBRBACKGROUND));
  if (!brush) {
    return 0;
  }
  // A class may name a system colour as its index plus one instead of a brush.
  ULONG_PTR value = reinterpret_cast<ULONG_PTR>(brush);
  // Such small values cannot be real brushes. COLOR_WINDOW is 5, so a class that stores 6 gets the
  // brush of system colour 5.
  if (value <= COLOR_3DDKSHADOW + 1) {
    brush = GetSysColorBrush(static_cast<int>(value) - 1);
  }
  RECT client{};
  GetClientRect(window, &client);
  FillRect(dc, &client, brush);
  return 1;
}

LRESULT systemCommand(HWND window, WPARAM command, LPARAM lParam) {
  // The low four bits of a system command are reserved and must be masked off before comparing:
  // 0xF002 is still SC_SIZE, 0xF000.
  switch (command & 0xFFF0) {
  case SC_CLOSE:
    // Goes through WM_CLOSE and does not destroy the window directly, so its procedure can ask the
    // user or refuse.
    SendMessageA(window, WM_CLOSE, 0, 0);
    return 0;
  case SC_KEYMENU:
    // Alt+Space opens the system menu; Alt or F10 alone would open a menu bar, which there is not.
    if (lParam == VK_SPACE || lParam == ' ') {
      platform::openSystemMenu(window, -1, -1);
    }
    return 0;
  case SC_MINIMIZE:
    ShowWindow(window, SW_MINIMIZE);
    return 0;
  case SC_MAXIMIZE:
    ShowWindow(window, SW_SHOWMAXIMIZED);
    return 0;
  case SC_RESTORE:
    ShowWindow(window, SW_RESTORE);
    return 0;
  case SC_MOVE:
  case SC_SIZE:
    // The desktop's window manager moves or sizes it with the keyboard; with none, the menu does
    // not offer these.
    if (WindowManager::instance().display().windowManagerRuns()) {
      WindowManager::instance().display().beginMoveOrSize(topLevelOf(window), (command & 0xFFF0) == SC_SIZE);
    }
    return 0;
  default:
    // Application commands have no default action.
    return 0;
  }
}

LRESULT systemKey(HWND window, WPARAM key, LPARAM lParam) {
  // Bit 29 of a key message's lParam is set while Alt is held down.
  bool alt = (lParam & (LPARAM{1} << 29)) != 0;
  HWND top = topLevelOf(window);
  if (alt && key == VK_F4) {
    // Posted, not sent, so the handling of this key finishes before the window starts to close.
    PostMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
  }
  if (alt && key == VK_SPACE) {
    SendMessageA(top, WM_SYSCOMMAND, SC_KEYMENU, VK_SPACE);
    return 0;
  }
  // The high bit of GetKeyState means the key is down. The lParam of -1 marks a context menu asked
  // for by keyboard, with no mouse position.
  if (key == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000) != 0) {
    SendMessageA(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), -1);
    return 0;
  }
  return 0;
}

// A top-level window that receives the focus passes it on to the child that had it last, or to its
// first child that can take it, as dialogs and frames do: keys then reach the list at once.
void passFocusToChild(HWND window) {
  WindowManager& manager = WindowManager::instance();
  HWND target = nullptr;
  {
    std::lock_guard lock(manager.mutex());
    platform::Window* found = manager.find(window);
    if (!found || found->isChild()) {
      return;
    }
    // Must run under the manager's lock, as it looks windows up. The remembered child gets the
    // same test as the others, because it may since have been destroyed, hidden, disabled or moved
    // to another top-level window.
    auto canTake = [&](HWND child) {
      platform::Window* candidate = manager.find(child);
      return candidate && candidate->visible && candidate->enabled && manager.topLevelOf(child) == window &&
             candidate->isChild();
    };
    if (found->lastFocus && canTake(found->lastFocus)) {
      target = found->lastFocus;
    } else {
      // Children are kept top of the z-order first; the first made is the first in tab order.
      for (auto child = found->children.rbegin(); child != found->children.rend(); ++child) {
        if (canTake(*child)) {
          target = *child;
          break;
        }
      }
    }
  }
  // The focus is set after the lock is released, because SetFocus runs window procedures. It
  // cannot loop: the target is a child, and passFocusToChild returns at once for those.
  if (target) {
    SetFocus(target);
  }
}

} // namespace

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_NCCREATE:
    // A result of FALSE would make the creation of the window fail.
    return TRUE;
  case WM_SETFOCUS:
    passFocusToChild(window);
    return 0;
  case WM_CLOSE:
    DestroyWindow(window);
    return 0;
  case WM_SYSCOMMAND:
    return systemCommand(window, wParam, lParam);
  case WM_SETTEXT:
    return setText(window, reinterpret_cast<LPCSTR>(lParam));
  case WM_GETTEXT:
    return getText(window, wParam, reinterpret_cast<LPSTR>(lParam), false);
  case WM_GETTEXTLENGTH:
    return getText(window, 0, nullptr, true);
  case WM_PAINT: {
    PAINTSTRUCT paint;
    // The pair marks the window as painted even though nothing is drawn; otherwise WM_PAINT would
    // keep coming.
    if (BeginPaint(window, &paint)) {
      EndPaint(window, &paint);
    }
    return 0;
  }
  case WM_ERASEBKGND:
    return eraseBackground(window, reinterpret_cast<HDC>(wParam));
  case WM_WINDOWPOSCHANGED: {
    const WINDOWPOS* position = reinterpret_cast<const WINDOWPOS*>(lParam);
    if (position) {
      // The size messages start from here, so a procedure that handles WM_WINDOWPOSCHANGED without
      // passing it on does not get them this way.
      platform::sendSizeMessagesFor(window, *position);
    }
    return 0;
  }
  case WM_RBUTTONUP: {
    // The casts to SHORT keep the sign: with the mouse captured, a point left of the client area
    // may carry 0xFFFB, which is -5 and not 65531.
    POINT point{static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)))};
    // The button message carries client coordinates, WM_CONTEXTMENU screen coordinates.
    ClientToScreen(window, &point);
    SendMessageA(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), platform::pointParam(point.x, point.y));
    return 0;
  }
  case WM_CONTEXTMENU: {
    HWND parent = nullptr;
    // The request climbs from parent to parent until a procedure handles it or a window that is no
    // child opens its system menu. wParam goes along unchanged, so a parent can tell which window
    // was meant.
    if (isChildWindow(window, parent)) {
      return SendMessageA(parent, WM_CONTEXTMENU, wParam, lParam);
    }
    // The keyboard's lParam of -1 decodes to x = -1 and y = -1, the same pair SC_KEYMENU passes.
    int x = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
    int y = static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)));
    platform::openSystemMenu(window, x, y);
    return 0;
  }
  case WM_SYSKEYDOWN:
  case WM_KEYDOWN:
    // F10 counts as a system key even when it arrives as a plain WM_KEYDOWN.
    if (message == WM_SYSKEYDOWN || wParam == VK_F10) {
      return systemKey(window, wParam, lParam);
    }
    return 0;
  case WM_KEYUP:
    if (wParam == VK_APPS) {
      SendMessageA(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window), -1);
    }
    return 0;
  case WM_SYSCHAR:
  case WM_SYSKEYUP:
  case WM_CHAR:
    return 0;
  case WM_SETCURSOR:
  case WM_GETMINMAXINFO:
  case WM_SHOWWINDOW:
  case WM_SETFONT:
  case WM_GETFONT:
  case WM_GETDLGCODE:
  case WM_NCDESTROY:
  case WM_DESTROY:
  // Zero lets creation go on; -1 would stop it.
  case WM_CREATE:
    return 0;
  default:
    return 0;
  }
}
