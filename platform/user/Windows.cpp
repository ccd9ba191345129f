// The window tree: creating, destroying, showing, moving and sizing windows, their data, titles
// and focus, and the display notifications that change them.

#include "platform/api/Kernel.h"
#include "platform/api/User.h"
#include "platform/user/Clipboard.h"
#include "platform/user/LockedWindow.h"
#include "platform/user/MenuTable.h"
#include "platform/user/WindowInternals.h"
#include "platform/user/WindowManager.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <unistd.h>

using platform::Window;
using platform::WindowManager;

namespace platform {

namespace {

// The style as the window reports it: WS_VISIBLE is kept apart, in the visible flag.
LONG_PTR styleWithVisibility(const Window& window) {
  // Only CreateWindowExA and SetWindowLongA write whole styles into the field here, and both strip
  // WS_VISIBLE, so the flag is the one source of the bit.
  return static_cast<LONG_PTR>(window.style | (window.visible ? WS_VISIBLE : 0));
}

// Moves a point by the client area's origin on the screen: towards the screen (direction 1) or back
// (direction -1).
BOOL moveByClientOrigin(HWND handle, POINT* point, int direction) {
  // The lock taken by the lookup lasts to the end of the function, so the origin belongs to the
  // same moment as the check. With the client origin at (100, 50), direction 1 turns (3, 4) into
  // (103, 54), and direction -1 turns that back into (3, 4).
  LockedWindow found(handle);
  if (!found) {
    return FALSE;
  }
  if (!point) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  POINT origin = found.manager().clientOriginOnScreen(*found);
  point->x += direction * origin.x;
  point->y += direction * origin.y;
  return TRUE;
}

// Describes a top-level window to the display; the caller holds the manager's lock. The client
// rectangle is moved to screen coordinates. The minimum size is left unset, because finding it
// means calling the window procedure, which cannot be done under the lock; ensureSurface fills it
// in afterwards.
SurfaceSetup surfaceSpecLocked(WindowManager& manager, Window& window) {
  SurfaceSetup setup;
  setup.kind = window.kind;
  // The stored owner can be whatever handle was set through GWL_HWNDPARENT, so it is resolved to
  // its top-level window before the display gets it.
  setup.owner = window.owner ? manager.topLevelOf(window.owner) : nullptr;
  POINT origin = manager.clientOriginOnScreen(window);
  RECT client = manager.clientRect(window);
  setup.client = offset(client, origin.x, origin.y);
  setup.title = window.text;
  setup.positioned = window.positioned;
  // A dialog is of fixed size even when its style has a sizing frame; other kinds are resizable
  // only with WS_THICKFRAME.
  setup.fixedSize = window.kind == SurfaceKind::Dialog || (window.style & WS_THICKFRAME) == 0;
  return setup;
}

// The least client height of a resizable window: a row of headings and one line under it (each
// a menu line's height less its padding), and the edges around them.
constexpr int minimumLines = 2;

} // namespace

// Works out the size limits of a window, as outer sizes with the frame included, by proposing
// values and letting the window change them through WM_GETMINMAXINFO. It takes the lock itself and
// runs the window procedure, so it must be called without the lock. The procedure may even destroy
// the window, so callers look the window up again afterwards.
MINMAXINFO sizeLimits(HWND handle) {
  WindowManager& manager = WindowManager::instance();
  RECT work = manager.display().workArea();
  RECT insets{};
  {
    std::lock_guard lock(manager.mutex());
    if (Window* window = manager.find(handle)) {
      insets = manager.frameInsets(*window);
    }
  }
  // The proposed maximum lets the client area, not the frame, fill the work area. For a work area
  // of 1920 by 1040 at (0, 0) and insets of 4, 23, 4 and 4, the largest outer size is 1928 by 1067
  // and the maximized position is (-4, -23).
  POINT largest{work.right - work.left + insets.left + insets.right,
                work.bottom - work.top + insets.top + insets.bottom};
  MINMAXINFO limits{};
  limits.ptMaxSize = largest;
  limits.ptMaxPosition = POINT{work.left - insets.left, work.top - insets.top};
  limits.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
  limits.ptMaxTrackSize = POINT{32767, 32767};
  // The procedure can overwrite every field of the structure, so the caps are applied only after
  // it returns. ptMaxPosition is passed on as answered; maximizeWindow limits it.
  callProcedure(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  // No window grows beyond the work area, whatever it asked for.
  limits.ptMaxTrackSize =
      POINT{std::min(limits.ptMaxTrackSize.x, largest.x), std::min(limits.ptMaxTrackSize.y, largest.y)};
  limits.ptMaxSize = POINT{std::min(limits.ptMaxSize.x, largest.x), std::min(limits.ptMaxSize.y, largest.y)};
  // The minimum is capped last, against the maximum already capped, so that it does not exceed it:
  // a minimum width of 3000 with a largest width of 1928 becomes 1928. placeWindow relies on this
  // order when it clamps.
  limits.ptMinTrackSize = POINT{std::min(limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x),
                                std::min(limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y)};
  return limits;
}

namespace {

// Makes the display surface of a top-level window on its first showing.
void ensureSurface(HWND handle) {
  // Collects what the display needs under the lock, then asks for the limits and creates the
  // surface without it. Children are turned away because only top-level windows have surfaces, and
  // a window that was merely hidden keeps the surface it has.
  WindowManager& manager = WindowManager::instance();
  SurfaceSetup setup;
  HICON icon = nullptr;
  RECT insets{};
  bool resizable = false;
  {
    std::lock_guard lock(manager.mutex());
    Window* window = manager.find(handle);
    if (!window || window->isChild() || window->hasSurface) {
      return;
    }
    RECT client = manager.clientRect(*window);
    // An existing buffer is kept. A new one takes the client size; the client rectangle starts at
    // 0, so right and bottom are its width and height.
    if (!window->buffer) {
      window->buffer = std::make_shared<PixelBuffer>(client.right, client.bottom, 0);
    }
    setup = surfaceSpecLocked(manager, *window);
    icon = window->windowClass ? window->windowClass->icon : nullptr;
    // Set before the surface exists, because sizeLimits runs the window procedure, which may hide
    // and show the window again. Such a nested call then stops at the check above instead of
    // creating a second surface. The flag is taken back below if creation fails.
    window->hasSurface = true;
    insets = manager.frameInsets(*window);
    resizable = (window->style & WS_THICKFRAME) != 0;
  }
  MINMAXINFO limits = sizeLimits(handle);
  // The limits are outer sizes while the display wants client sizes, so the frame is taken off. A
  // minimum of 112 by 27 with insets of 4, 23, 4 and 4 gives 104 by 0, and the height is raised to
  // 1 so that the surface is never asked to be empty.
  setup.minimum = SIZE{std::max<LONG>(1, limits.ptMinTrackSize.x - insets.left - insets.right),
                       std::max<LONG>(1, limits.ptMinTrackSize.y - insets.top - insets.bottom)};
  // These floors only raise the minimum. With a menu height of 20 and a border of 1, a line is 14
  // and the edges are 4, so the client height is at least 2 * 14 + 12 + 4 = 44. The width floor
  // holds even if the window lowered its own minimum when asked.
  if (resizable) {
    int line = GetSystemMetrics(SM_CYMENU) - 6;
    int edges = 4 * GetSystemMetrics(SM_CYBORDER);
    setup.minimum.cy = std::max<LONG>(setup.minimum.cy, minimumLines * line + 12 + edges);
    setup.minimum.cx = std::max<LONG>(setup.minimum.cx, GetSystemMetrics(SM_CXMINTRACK) - insets.left - insets.right);
  }
  if (!manager.display().createSurface(handle, setup)) {
    std::lock_guard lock(manager.mutex());
    // Looked up again, since the lock was released and the earlier pointer may no longer be valid.
    // Clearing the flag lets a later showing try again.
    if (Window* window = manager.find(handle)) {
      window->hasSurface = false;
    }
    return;
  }
  // The icon was read under the lock with the rest, but it can be shown only now that there is a
  // surface to carry it.
  if (icon) {
    showIconOn(handle, icon);
  }
}

// Sends the display the client rectangle as it is stored, so a caller has to update the window's
// rectangle first, as placeWindow does. It does nothing for a window without a surface.
void placeSurfaceOf(HWND handle) {
  WindowManager& manager = WindowManager::instance();
  RECT client{};
  {
    std::lock_guard lock(manager.mutex());
    Window* window = manager.find(handle);
    if (!window || !window->hasSurface) {
      return;
    }
    client = surfaceSpecLocked(manager, *window).client;
  }
  manager.display().placeSurface(handle, client);
}

// Gives 0 to 7 in turn and then starts over, so default positions run 32, 56 and so on to 200 and
// then return to 32. The counter is atomic because windows of several threads share it.
int cascadeStep() {
  static std::atomic<int> count{0};
  return count++ % 8;
}

// Takes a window down in a fixed order: owned windows, hiding the surface, WM_DESTROY, children,
// WM_NCDESTROY, then removal from the table and release of what hung on it. The window stays
// findable until both messages are handled. Because procedures run between the steps, each locked
// block looks the window up afresh. It must run on the window's own thread, which DestroyWindow
// checks.
void destroyTree(HWND handle) {
  WindowManager& manager = WindowManager::instance();
  std::vector<HWND> owned;
  bool hadSurface = false;
  {
    std::lock_guard lock(manager.mutex());
    Window* window = manager.find(handle);
    // The flag stops a second pass when the program calls DestroyWindow on the same window from
    // its WM_DESTROY handler.
    if (!window || window->destroying) {
      return;
    }
    window->destroying = true;
    hadSurface = window->hasSurface;
    if (!window->isChild()) {
      // Only windows on the same queue are searched, since their procedures are called directly on
      // this thread. The handles are collected first and destroyed after the lock is released,
      // because the recursion takes the lock again.
      for (HWND candidate : manager.windowsOfThread(*window->queue)) {
        Window* other = manager.find(candidate);
        if (other && !other->isChild() && other->owner == handle) {
          owned.push_back(candidate);
        }
      }
    }
  }
  // Windows it owns (popup menus, dialogs of the same thread) go first, as the platform does.
  for (HWND ownedWindow : owned) {
    destroyTree(ownedWindow);
  }
  if (hadSurface) {
    manager.display().hideSurface(handle);
  }
  callProcedure(handle, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    // The children are read after WM_DESTROY, so those the handler created or destroyed are
    // accounted for. The list is copied because the children's procedures run without the lock and
    // can change the original.
    std::lock_guard lock(manager.mutex());
    if (Window* window = manager.find(handle)) {
      children = window->children;
    }
  }
  for (HWND child : children) {
    destroyTree(child);
  }
  callProcedure(handle, WM_NCDESTROY, 0, 0);
  releaseContextsOf(handle);
  HMENU systemMenu = nullptr;
  HWND parent = nullptr;
  RECT rectInParent{};
  std::shared_ptr<ThreadQueue> queue;
  {
    // Everything needed after the removal is copied out first. The shared pointer to the queue
    // keeps the queue alive even if the window held the last other reference. Only a visible child
    // leaves an area in its parent to paint again.
    std::lock_guard lock(manager.mutex());
    Window* window = manager.find(handle);
    if (window) {
      systemMenu = window->systemMenu;
      queue = window->queue;
      if (window->isChild() && window->visible) {
        parent = window->parent;
        rectInParent = window->rect;
      }
      manager.remove(handle);
    }
    // A parent that is itself being destroyed is not invalidated: it would only gain painting work
    // for a window about to vanish.
    if (Window* parentWindow = manager.find(parent); parentWindow && !parentWindow->destroying) {
      RECT insets = manager.frameInsets(*parentWindow);
      RECT area = offset(rectInParent, -insets.left, -insets.top);
      invalidateLocked(*parentWindow, &area, true);
    }
  }
  if (queue) {
    queue->abandonSentTo(handle);
  }
  // The system menu belongs to the window, so it goes with it. The call is made after the lock is
  // released.
  if (systemMenu) {
    DestroyMenu(systemMenu);
  }
  Clipboard::instance().windowDestroyed(handle);
  if (hadSurface) {
    manager.display().destroySurface(handle);
  }
}

// Reports the stored geometry, not the coordinates in the position; of that only the flags count,
// and they say which message to leave out. WM_MOVE goes before WM_SIZE, and both are filled from
// one reading under the lock.
void sendSizeMessages(HWND handle, const WINDOWPOS& position) {
  WindowManager& manager = WindowManager::instance();
  RECT client{};
  POINT origin{};
  ShowState state = ShowState::Normal;
  {
    std::lock_guard lock(manager.mutex());
    Window* window = manager.find(handle);
    if (!window) {
      return;
    }
    client = manager.clientRect(*window);
    state = window->showState;
    if (window->isChild()) {
      Window* parent = manager.find(window->parent);
      RECT insets = manager.frameInsets(*window);
      RECT parentInsets = parent ? manager.frameInsets(*parent) : RECT{};
      origin =
          POINT{window->rect.left + insets.left - parentInsets.left, window->rect.top + insets.top - parentInsets.top};
    } else {
      origin = manager.clientOriginOnScreen(*window);
    }
  }
  if ((position.flags & SWP_NOMOVE) == 0) {
    callProcedure(handle, WM_MOVE, 0, pointParam(origin.x, origin.y));
  }
  if ((position.flags & SWP_NOSIZE) == 0) {
    // The kind comes from the stored show state, so callers change the state before they report. A
    // client area of 640 by 480 goes out as 0x01E00280, height in the high word and width in the
    // low word.
    WPARAM kind = state == ShowState::Maximized   ? SIZE_MAXIMIZED
                  : state == ShowState::Minimized ? SIZE_MINIMIZED
                                                  : SIZE_RESTORED;
    callProcedure(handle, WM_SIZE, kind, pointParam(client.right, client.bottom));
  }
}

} // namespace

// Gives other sources a way to sendSizeMessages, which is local to this one.
void sendSizeMessagesFor(HWND handle, const WINDOWPOS& position) { sendSizeMessages(handle, position); }

// The one route by which an existing window's rectangle changes, whether the program or the
// display asks. It limits the size, lets the window amend the request, stores the result, tells
// the display, shows or hides, and reports. Procedures and the display run between locked blocks,
// so it must be called without the lock and on the window's own thread. Sizes are outer sizes;
// fromDisplay marks a change the display has already made.
BOOL placeWindow(HWND handle, HWND insertAfter, int x, int y, int width, int height, UINT flags, bool fromDisplay) {
  WindowManager& manager = WindowManager::instance();
  bool topLevel = false;
  RECT oldRect{};
  {
    LockedWindow window(handle);
    if (!window || !window.ownedByCaller()) {
      return FALSE;
    }
    topLevel = !window->isChild();
    oldRect = window->rect;
  }
  // Whatever the flags leave out is filled from the current rectangle, so a WM_WINDOWPOSCHANGING
  // handler sees a complete position instead of meaningless zeros.
  WINDOWPOS position{handle, insertAfter, x, y, width, height, flags};
  if ((flags & SWP_NOMOVE) != 0) {
    position.x = oldRect.left;
    position.y = oldRect.top;
  }
  if ((flags & SWP_NOSIZE) != 0) {
    position.cx = oldRect.right - oldRect.left;
    position.cy = oldRect.bottom - oldRect.top;
  }
  if (topLevel && (flags & SWP_NOSIZE) == 0) {
    // The window may limit its own size, within the work area.
    MINMAXINFO limits = sizeLimits(handle);
    // std::clamp needs a lower bound not above the upper one, which the inner maximum guarantees.
    // A width of 50 with a minimum of 112 becomes 112. Children skip this block and take the size
    // asked for.
    position.cx = std::clamp<int>(position.cx, limits.ptMinTrackSize.x,
                                  std::max(limits.ptMinTrackSize.x, limits.ptMaxTrackSize.x));
    position.cy = std::clamp<int>(position.cy, limits.ptMinTrackSize.y,
                                  std::max(limits.ptMinTrackSize.y, limits.ptMaxTrackSize.y));
  }
  // A negative size counts as empty; otherwise the right edge would come to lie left of the left
  // edge.
  position.cx = std::max(0, position.cx);
  position.cy = std::max(0, position.cy);
  callProcedure(handle, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&position));

  bool moved = false;
  bool sized = false;
  bool hasSurface = false;
  bool surfaceMatches = false;
  {
    // The handler may have destroyed the window, so it is looked up again before anything is
    // stored.
    LockedWindow window(handle);
    if (!window) {
      return FALSE;
    }
    // Built from the position as the handler left it. Whether the window moved or was resized is
    // measured against the old rectangle and not taken from the flags, so a change made by the
    // handler counts as well.
    RECT newRect{position.x, position.y, position.x + position.cx, position.y + position.cy};
    moved = newRect.left != window->rect.left || newRect.top != window->rect.top;
    sized = (newRect.right - newRect.left) != (window->rect.right - window->rect.left) ||
            (newRect.bottom - newRect.top) != (window->rect.bottom - window->rect.top);
    RECT previous = window->rect;
    window->rect = newRect;
    // Records that the program chose a place, which a new surface is later told. Moves made by the
    // display do not count as the program's choice.
    if (!fromDisplay && moved && !window->isChild()) {
      window->positioned = true;
    }
    if ((flags & SWP_NOZORDER) == 0) {
      // The two topmost values change only the extended style. Any other value reorders a child
      // among its siblings, where the front of the list is the top; for another top-level window
      // no order is kept here.
      if (insertAfter == HWND_TOPMOST) {
        window->exStyle |= WS_EX_TOPMOST;
      } else if (insertAfter == HWND_NOTOPMOST) {
        window->exStyle &= ~WS_EX_TOPMOST;
      } else if (window->isChild()) {
        if (Window* parent = manager.find(window->parent)) {
          std::vector<HWND>& order = parent->children;
          std::erase(order, handle);
          auto place = order.begin();
          if (insertAfter == HWND_BOTTOM) {
            place = order.end();
          } else if (insertAfter != HWND_TOP) {
            auto after = std::find(order.begin(), order.end(), insertAfter);
            // With the order A, B, C, placing C after A first takes C out and then inserts it
            // behind A, giving A, C, B. A handle that is not among the siblings puts the window at
            // the top. The window is erased before the search because erasing would invalidate the
            // iterator.
            place = after == order.end() ? order.begin() : after + 1;
          }
          order.insert(place, handle);
        }
      }
    }
    if (!window->isChild()) {
      RECT client = manager.clientRect(*window);
      // Buffer and client area must keep the same size, so the buffer follows each change. Damage
      // waiting to be shown is cut to the new area, as it could otherwise reach outside a buffer
      // that shrank.
      if (window->buffer && sized) {
        window->buffer->resize(client.right, client.bottom, 0);
        window->pendingDamage = intersect(window->pendingDamage, client);
      }
      hasSurface = window->hasSurface;
      // A change the display made itself needs no telling, unless the window limited it.
      surfaceMatches = fromDisplay && ((flags & SWP_NOSIZE) != 0 || (position.cx == width && position.cy == height)) &&
                       ((flags & SWP_NOMOVE) != 0 || (position.x == x && position.y == y));
      if (sized) {
        invalidateLocked(*window, nullptr, true);
      }
    } else if ((sized || moved) && window->visible) {
      // A child has no surface of its own here; its parent repaints the rectangle that covers both
      // the old and the new place, so that nothing of the child remains where it was.
      Window* parent = manager.find(window->parent);
      if (parent) {
        RECT insets = manager.frameInsets(*parent);
        RECT area = offset(unite(previous, newRect), -insets.left, -insets.top);
        invalidateLocked(*parent, &area, true);
      }
    }
    // The flags sent with WM_WINDOWPOSCHANGED say what really happened, so an unchanged position
    // or size is marked as such. The caller's own flags stay untouched for the checks below.
    if (!moved) {
      position.flags |= SWP_NOMOVE;
    }
    if (!sized) {
      position.flags |= SWP_NOSIZE;
    }
  }
  // When the display resizes the window to a width of 50 and the minimum of 112 is stored instead,
  // the two disagree, so the display is told the corrected rectangle. If both agree, it is not
  // told, which keeps a change from echoing back to where it came from.
  if (hasSurface && (moved || sized) && !(fromDisplay && surfaceMatches)) {
    placeSurfaceOf(handle);
  }
  // If both flags are given, showing wins. SW_SHOWNA is used because a change of place should not
  // move the keyboard focus.
  if ((flags & SWP_SHOWWINDOW) != 0) {
    ShowWindow(handle, SW_SHOWNA);
  } else if ((flags & SWP_HIDEWINDOW) != 0) {
    ShowWindow(handle, SW_HIDE);
  }
  // Sent even when nothing changed; the flags in the position then carry both SWP_NOMOVE and
  // SWP_NOSIZE.
  callProcedure(handle, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position));
  return TRUE;
}

namespace {

// The frame around a top-level window's client area; nothing once the window is gone.
std::optional<RECT> frameInsetsOf(HWND handle) {
  // The optional keeps a window that is gone apart from one whose frame has no thickness, for
  // which all four insets are zero.
  WindowManager& manager = WindowManager::instance();
  std::lock_guard lock(manager.mutex());
  Window* window = manager.find(handle);
  if (!window) {
    return std::nullopt;
  }
  return manager.frameInsets(*window);
}

} // namespace

namespace {

// The value arrives as a number cast to the enumeration, so one that matches no case leaves the
// switch and counts as Normal.
ShowState showStateOf(SurfaceState state) {
  switch (state) {
  case SurfaceState::Maximized:
    return ShowState::Maximized;
  case SurfaceState::Minimized:
    return ShowState::Minimized;
  case SurfaceState::Normal:
    break;
  }
  return ShowState::Normal;
}

// The desktop's window manager maximized, minimized or restored the window by itself (its title
// bar, its taskbar): the window takes that state, and the menus offer what fits it.
void followDisplayState(HWND handle, SurfaceState reported) {
  WindowManager& manager = WindowManager::instance();
  ShowState state = showStateOf(reported);
  {
    std::lock_guard lock(manager.mutex());
    Window* window = manager.find(handle);
    // A report of the state the window already has is dropped, so a state the window entered by
    // itself is not announced twice.
    if (!window || window->showState == state) {
      return;
    }
    // Only a Normal window has its rectangle remembered. Going from Maximized to Minimized
    // therefore keeps the rectangle saved when the window was maximized.
    if (window->showState == ShowState::Normal) {
      window->restoredRect = window->rect;
    }
    window->showState = state;
  }
  if (state == ShowState::Minimized) {
    // A minimized window is reported with size zero, although its stored rectangle keeps its
    // value.
    callProcedure(handle, WM_SIZE, SIZE_MINIMIZED, 0);
    return;
  }
  // Only WM_SIZE is sent. The rectangle is not changed here: new geometry from the display comes
  // through the Resize and Move events.
  WINDOWPOS position{handle, nullptr, 0, 0, 0, 0, SWP_NOMOVE};
  sendSizeMessages(handle, position);
}

} // namespace

// Carries out one display notification on the thread that took it from its queue; it has to be the
// window's own thread, since placeWindow and DestroyWindow refuse other callers. The display
// speaks of client areas while the window stores outer rectangles, so the frame is added on the
// way in.
void handleDisplayEvent(const InputEvent& event) {
  WindowManager& manager = WindowManager::instance();
  HWND handle = event.message.hwnd;
  switch (event.kind) {
  case InputEvent::Kind::Close:
  case InputEvent::Kind::Message:
    break;
  case InputEvent::Kind::Resize: {
    std::optional<RECT> found = frameInsetsOf(handle);
    if (!found) {
      return;
    }
    RECT insets = *found;
    // A client area of 800 by 600 with insets of 4, 23, 4 and 4 becomes an outer size of 808 by
    // 627. The position is flagged as unchanged because the event brings only a size.
    placeWindow(handle, nullptr, 0, 0, event.area.right + insets.left + insets.right,
                event.area.bottom + insets.top + insets.bottom, SWP_NOMOVE | SWP_NOZORDER, true);
    break;
  }
  case InputEvent::Kind::Move: {
    std::optional<RECT> found = frameInsetsOf(handle);
    if (!found) {
      return;
    }
    RECT insets = *found;
    // A client area reported at (104, 123) with insets of 4 on the left and 23 on top puts the
    // window itself at (100, 100).
    placeWindow(handle, nullptr, event.area.left - insets.left, event.area.top - insets.top, 0, 0,
                SWP_NOSIZE | SWP_NOZORDER, true);
    break;
  }
  case InputEvent::Kind::Expose:
    presentArea(handle, event.area);
    break;
  case InputEvent::Kind::State:
    followDisplayState(handle, static_cast<SurfaceState>(event.message.wParam));
    break;
  case InputEvent::Kind::Ping:
    // The window's thread took it from its queue: the program answers.
    manager.display().answerPing(handle, static_cast<long>(event.message.lParam));
    break;
  case InputEvent::Kind::Lost: {
    // This concerns the whole thread, not just the window named in the event. The list is copied
    // under the lock and the lock released, since DestroyWindow takes it again. A window that
    // already went with its owner simply fails the lookup there. The loop then ends with exit code
    // 1.
    std::vector<HWND> windows;
    {
      std::lock_guard lock(manager.mutex());
      windows = manager.topLevelsOfThread(*ThreadQueue::current());
    }
    for (HWND window : windows) {
      DestroyWindow(window);
    }
    PostQuitMessage(1);
    break;
  }
  }
}

} // namespace platform

// Checks class and parent and fills the window under the lock, settles default geometry without
// it, enters the window in the table, and only then sends the creation messages. Until it is added
// no other thread can reach the window, so its fields may be written without the lock. It starts
// hidden; WS_VISIBLE is honoured at the end through ShowWindow.
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  WindowManager& manager = WindowManager::instance();
  auto window = std::make_shared<Window>();
  bool child = (style & WS_CHILD) != 0;
  bool wantsVisible = (style & WS_VISIBLE) != 0;
  std::string name;
  {
    std::lock_guard lock(manager.mutex());
    // Classes are found by name only. An atom passed in place of a name counts as an unknown
    // class.
    std::shared_ptr<platform::WindowClass> windowClass =
        className && !IS_INTRESOURCE(className) ? manager.findClass(className) : nullptr;
    if (!windowClass) {
      SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
      return nullptr;
    }
    // These two handles are z-order values rather than windows, so as a parent they mean none.
    if (parent == HWND_TOPMOST || parent == HWND_BOTTOM) {
      parent = nullptr;
    }
    Window* parentWindow = parent ? manager.find(parent) : nullptr;
    if (parent && !parentWindow) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    // A child needs a real parent window; the desktop does not qualify. SetParent keeps to the
    // same rule.
    if (child && (!parentWindow || parent == manager.desktopHandle())) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    window->windowClass = windowClass;
    window->queue = platform::ThreadQueue::current();
    window->style = style & ~WS_VISIBLE;
    window->exStyle = exStyle;
    window->procedure = windowClass->procedure;
    window->instance = instance;
    window->text = windowName ? windowName : "";
    // For a child the menu argument carries its number, so a value of 101 becomes the id 101. For
    // a top-level window the parent argument means an owner, raised to its top-level window:
    // naming a button as parent makes the window that contains it the owner.
    if (child) {
      window->parent = parent;
      window->id = reinterpret_cast<LONG_PTR>(menu);
    } else if (parent && parent != manager.desktopHandle()) {
      window->owner = manager.topLevelOf(parent);
    }
    // The menu class is tested first, so a menu window stays a menu even with a dialog frame in
    // its extended style.
    if (windowClass->name == platform::menuClassName) {
      window->kind = platform::SurfaceKind::Menu;
    } else if ((exStyle & WS_EX_DLGMODALFRAME) != 0) {
      window->kind = platform::SurfaceKind::Dialog;
    }
    // Counted only after the last check that can refuse the window, so a refused creation leaves
    // the count as it was.
    ++windowClass->windowCount;
    name = windowClass->name;
  }
  if (!child) {
    // The display is asked outside the locked block, as the lock must not be held while it runs.
    SIZE screen = manager.display().screenSize();
    window->positioned = x != CW_USEDEFAULT;
    // A default x decides y as well, whatever y was given. The third window to use it gets step 2
    // and stands at (80, 80).
    if (x == CW_USEDEFAULT) {
      int step = platform::cascadeStep();
      x = 32 + 24 * step;
      y = 32 + 24 * step;
    }
    // A default width likewise decides the height: three quarters of the screen each way, so 1440
    // by 810 on a screen of 1920 by 1080.
    if (width == CW_USEDEFAULT) {
      width = screen.cx * 3 / 4;
      height = screen.cy * 3 / 4;
    }
  } else {
    // Children have no cascade and no share of the screen; their defaults are the parent's corner
    // and an empty size.
    if (x == CW_USEDEFAULT) {
      x = 0;
      y = 0;
    }
    if (width == CW_USEDEFAULT) {
      width = 0;
      height = 0;
    }
  }
  window->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  window->showState = (style & WS_MAXIMIZE) != 0 ? platform::ShowState::Maximized : platform::ShowState::Normal;
  HWND handle = nullptr;
  {
    // From here the handle can be found, which has to be so before WM_NCCREATE: the procedure may
    // already use the handle for calls of its own.
    std::lock_guard lock(manager.mutex());
    handle = manager.add(window);
  }
  // The procedure sees the settled coordinates and not CW_USEDEFAULT, but the style as the caller
  // gave it, WS_VISIBLE included. Height comes before width and y before x in this structure.
  CREATESTRUCTA create{param,
                       instance,
                       menu,
                       parent,
                       window->rect.bottom - window->rect.top,
                       window->rect.right - window->rect.left,
                       y,
                       x,
                       static_cast<LONG>(style),
                       windowName,
                       className,
                       exStyle};
  // A zero from WM_NCCREATE or -1 from WM_CREATE refuses the window, and after the first refusal
  // WM_CREATE is not sent. The window is already in the table, so it is taken down in the regular
  // way. The error is set after that, so that the handlers run by DestroyWindow cannot overwrite
  // it.
  if (platform::callProcedure(handle, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create)) == 0 ||
      platform::callProcedure(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(handle);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // A child reports its size and place at once; a top-level window when it is first shown.
  if (child) {
    // With no flags set, both WM_MOVE and WM_SIZE are sent.
    WINDOWPOS position{handle, nullptr, x, y, width, height, 0};
    platform::sendSizeMessagesFor(handle, position);
  }
  // The creation and size messages ran program code that may have destroyed the window, so it is
  // checked before showing and once more before its handle is returned.
  if (wantsVisible && IsWindow(handle)) {
    ShowWindow(handle, SW_SHOW);
  }
  return IsWindow(handle) ? handle : nullptr;
}

// Refuses the desktop and windows of other threads. A window already on its way out counts as
// success without a second pass. The inner block ends the lookup, and with it the lock, before
// destroyTree takes the lock again.
BOOL DestroyWindow(HWND window) {
  {
    platform::LockedWindow found(window, platform::LockedWindow::Lookup::NotDesktop);
    if (!found || !found.ownedByCaller()) {
      return FALSE;
    }
    if (found->destroying) {
      return TRUE;
    }
  }
  platform::destroyTree(window);
  return TRUE;
}

// The lock is released when the expression ends, so for a window of another thread the answer may
// be out of date as soon as it is returned.
BOOL IsWindow(HWND window) {
  return platform::LockedWindow(window, platform::LockedWindow::Lookup::Quietly) ? TRUE : FALSE;
}

// A visible child inside a hidden parent gives FALSE, since all ancestors are consulted.
BOOL IsWindowVisible(HWND window) {
  platform::LockedWindow found(window, platform::LockedWindow::Lookup::Quietly);
  return found && found.manager().isShowing(*found) ? TRUE : FALSE;
}

// Climbs from the window through its parents, so a grandchild counts too. A window is not its own
// child, and the climb ends at the top-level window without going on to its owner.
BOOL IsChild(HWND parent, HWND window) {
  WindowManager& manager = WindowManager::instance();
  std::lock_guard lock(manager.mutex());
  Window* current = manager.find(window);
  while (current && current->isChild()) {
    if (current->parent == parent) {
      return TRUE;
    }
    current = manager.find(current->parent);
  }
  return FALSE;
}

HWND GetParent(HWND window) {
  platform::LockedWindow found(window);
  if (!found) {
    return nullptr;
  }
  if (found->isChild()) {
    return found->parent;
  }
  // An owner is reported only for a popup; another top-level window gives null even if it has an
  // owner.
  return (found->style & WS_POPUP) != 0 ? found->owner : nullptr;
}

// Moves a child to another parent, or gives a top-level window another owner; it does not turn one
// sort into the other. A null parent stands for the desktop. All of it happens under one lock, so
// no other thread sees the child in both lists or in neither.
HWND SetParent(HWND window, HWND newParent) {
  platform::LockedWindow found(window, platform::LockedWindow::Lookup::NotDesktop);
  if (!found) {
    return nullptr;
  }
  WindowManager& manager = found.manager();
  if (newParent == nullptr) {
    newParent = manager.desktopHandle();
  }
  Window* parentWindow = manager.find(newParent);
  if (!parentWindow) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // A window cannot become its own descendant.
  for (Window* ancestor = parentWindow; ancestor && ancestor->isChild(); ancestor = manager.find(ancestor->parent)) {
    // The climb starts at the new parent. If A holds B and B holds C, putting B into C finds B as
    // the parent of C and is refused; the tree would otherwise contain a loop and climbs such as
    // the one in IsChild would not end.
    if (ancestor->parent == window) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  // The loop compares only parents, so the window given as its own parent needs this separate
  // test.
  if (newParent == window) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!found->isChild()) {
    // A window without an owner reports the desktop as its previous one, which leaves null to mean
    // failure.
    HWND previous = found->owner ? found->owner : manager.desktopHandle();
    found->owner = newParent == manager.desktopHandle() ? nullptr : manager.topLevelOf(newParent);
    return previous;
  }
  HWND previous = found->parent;
  if (newParent == manager.desktopHandle()) {
    // A child needs a parent window; leaving it where it is keeps the tree whole.
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (Window* oldParent = manager.find(previous)) {
    // The parent's list and the child's parent field must agree, so the child leaves the old list
    // before it enters the new one. Its rectangle keeps its numbers.
    std::erase(oldParent->children, window);
    if (found->visible) {
      RECT insets = manager.frameInsets(*oldParent);
      RECT area = platform::offset(found->rect, -insets.left, -insets.top);
      platform::invalidateLocked(*oldParent, &area, true);
    }
  }
  found->parent = newParent;
  // The front of the list is the top of the z-order, so the child arrives above its new siblings.
  parentWindow->children.insert(parentWindow->children.begin(), window);
  if (found->visible) {
    platform::invalidateLocked(*found, nullptr, true);
  }
  return previous;
}

HWND GetDesktopWindow() { return WindowManager::instance().desktopHandle(); }

DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  platform::LockedWindow found(window);
  if (!found) {
    return 0;
  }
  // The process id is optional and is written only when the window was found. The manager serves a
  // single process, so it is this process's own id.
  if (processId) {
    *processId = static_cast<DWORD>(::getpid());
  }
  return found->queue ? found->queue->threadId() : 0;
}

// Swaps one value under the lock and returns the one before; no message is sent and nothing is
// repainted. The desktop is refused, though GetWindowLongA can read it.
LONG_PTR SetWindowLongA(HWND window, int index, LONG_PTR value) {
  platform::LockedWindow found(window, platform::LockedWindow::Lookup::NotDesktop);
  if (!found) {
    return 0;
  }
  LONG_PTR previous = 0;
  switch (index) {
  case GWL_WNDPROC:
    previous = reinterpret_cast<LONG_PTR>(found->procedure);
    // Messages go to the new procedure from now on. A program that subclasses the window keeps the
    // returned value and hands it to CallWindowProcA.
    found->procedure = reinterpret_cast<WNDPROC>(value);
    break;
  case GWL_USERDATA:
    previous = found->userData;
    found->userData = value;
    break;
  case GWL_HINSTANCE:
    previous = reinterpret_cast<LONG_PTR>(found->instance);
    found->instance = reinterpret_cast<HINSTANCE>(value);
    break;
  case GWL_ID:
    previous = found->id;
    found->id = value;
    break;
  case GWL_STYLE:
    previous = platform::styleWithVisibility(*found);
    // Being a child or not is fixed at creation, and visibility changes through ShowWindow.
    found->style = (static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_CHILD)) | (found->style & WS_CHILD);
    break;
  case GWL_EXSTYLE:
    previous = found->exStyle;
    found->exStyle = static_cast<DWORD>(value);
    break;
  case GWL_HWNDPARENT:
    previous = reinterpret_cast<LONG_PTR>(found->owner);
    found->owner = reinterpret_cast<HWND>(value);
    break;
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Zero is also what a failure returns. Clearing the last error lets the caller tell a former
  // value of zero from a failed call.
  if (previous == 0) {
    SetLastError(ERROR_SUCCESS);
  }
  return previous;
}

LONG_PTR GetWindowLongA(HWND window, int index) {
  platform::LockedWindow found(window);
  if (!found) {
    return 0;
  }
  switch (index) {
  case GWL_WNDPROC:
    return reinterpret_cast<LONG_PTR>(found->procedure);
  case GWL_USERDATA:
    return found->userData;
  case GWL_HINSTANCE:
    return reinterpret_cast<LONG_PTR>(found->instance);
  case GWL_ID:
    return found->id;
  case GWL_STYLE:
    return platform::styleWithVisibility(*found);
  case GWL_EXSTYLE:
    return found->exStyle;
  case GWL_HWNDPARENT:
    return reinterpret_cast<LONG_PTR>(found->isChild() ? found->parent : found->owner);
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
}

// Calls the procedure directly on the calling thread; a null one answers 0 instead of crashing.
LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (procedure == nullptr) {
    return 0;
  }
  return procedure(window, message, wParam, lParam);
}

namespace platform {

namespace {

// ShowWindow's parts, each for one thing a show command does.

BOOL hideWindow(HWND window) {
  // The message goes out before the flag changes, so its handler still finds the window visible.
  // The result is TRUE even if the handler destroyed the window, since it had been visible before.
  // The surface is only hidden and stays for the next showing.
  WindowManager& manager = WindowManager::instance();
  callProcedure(window, WM_SHOWWINDOW, FALSE, 0);
  bool hasSurface = false;
  {
    std::lock_guard lock(manager.mutex());
    Window* found = manager.find(window);
    if (!found) {
      return TRUE;
    }
    found->visible = false;
    // A showing may still be waiting for its first painted frame; without this, that frame would
    // bring the hidden window back.
    found->showAfterPainting = false;
    hasSurface = found->hasSurface;
    if (found->isChild()) {
      if (Window* parent = manager.find(found->parent)) {
        RECT insets = manager.frameInsets(*parent);
        RECT area = offset(found->rect, -insets.left, -insets.top);
        invalidateLocked(*parent, &area, true);
      }
    }
  }
  if (hasSurface) {
    manager.display().hideSurface(window);
  }
  return TRUE;
}

// A hidden window becomes visible; a top-level one gets its surface (shown later).
bool makeVisible(HWND window, bool topLevel) {
  // The window is marked visible and wholly in need of painting before the surface is made. The
  // result is false when the WM_SHOWWINDOW handler destroyed the window, and ShowWindow then
  // stops.
  WindowManager& manager = WindowManager::instance();
  callProcedure(window, WM_SHOWWINDOW, TRUE, 0);
  {
    std::lock_guard lock(manager.mutex());
    Window* found = manager.find(window);
    if (!found) {
      return false;
    }
    found->visible = true;
    invalidateLocked(*found, nullptr, true);
  }
  if (topLevel) {
    ensureSurface(window);
  }
  return true;
}

// Takes the new state; remembers the normal rectangle when leaving it. False when the window went.
bool enterState(HWND window, ShowState from, ShowState to, bool& hasSurface) {
  // GetWindowRect takes the manager's lock itself, and a std::mutex cannot be locked twice by one
  // thread, so the rectangle is read before the lock is taken here.
  RECT current{};
  GetWindowRect(window, &current);
  WindowManager& manager = WindowManager::instance();
  std::lock_guard lock(manager.mutex());
  Window* found = manager.find(window);
  if (!found) {
    return false;
  }
  if (from == ShowState::Normal) {
    found->restoredRect = current;
  }
  found->showState = to;
  hasSurface = found->hasSurface;
  if (to == ShowState::Normal) {
    invalidateLocked(*found, nullptr, true);
  }
  return true;
}

// Under a desktop window manager the window only asks: it takes the new state when the manager
// reports it (followDisplayState), so a manager that ignores the request (i3, weston) leaves it as
// it was, still painted and answering. True when the request went to a manager.
bool askWindowManager(HWND window, SurfaceState wanted) {
  WindowManager& manager = WindowManager::instance();
  // A window without a surface also gives false, and the caller then carries out the change
  // itself. The lock covers only the lookup; the display is asked after its release.
  bool hasSurface = false;
  {
    std::lock_guard lock(manager.mutex());
    Window* found = manager.find(window);
    hasSurface = found && found->hasSurface;
  }
  if (!hasSurface || !manager.display().windowManagerRuns()) {
    return false;
  }
  manager.display().requestState(window, wanted);
  return true;
}

void maximizeWindow(HWND window, ShowState state) {
  WindowManager& manager = WindowManager::instance();
  if (askWindowManager(window, SurfaceState::Maximized)) {
    return;
  }
  bool hasSurface = false;
  // The state is entered before the window is resized. In the other order the enlarged rectangle
  // would be remembered as the one to restore, and the size would be reported as SIZE_RESTORED.
  if (!enterState(window, state, ShowState::Maximized, hasSurface)) {
    return;
  }
  // Alone, the client area fills the work area: the maximized place of WM_GETMINMAXINFO, moved
  // so that nothing of the client lies outside it.
  MINMAXINFO limits = sizeLimits(window);
  RECT work = manager.display().workArea();
  RECT insets{};
  {
    std::lock_guard lock(manager.mutex());
    if (Window* found = manager.find(window)) {
      insets = manager.frameInsets(*found);
    }
  }
  int width = std::min(limits.ptMaxSize.x, limits.ptMaxTrackSize.x);
  int height = std::min(limits.ptMaxSize.y, limits.ptMaxTrackSize.y);
  int clientWidth = width - insets.left - insets.right;
  int clientHeight = height - insets.top - insets.bottom;
  // The clamp works on the client corner. With a work area from 0 to 1920, an inset of 4 and a
  // client width of 1920, an answered position of 500 gives 504, which is clamped to 0, so the
  // window is placed at -4. The inner maximum keeps the bounds in order and pins an oversized
  // client to the left edge.
  int left = std::clamp<int>(limits.ptMaxPosition.x + insets.left, work.left,
                             std::max<int>(work.left, work.right - clientWidth));
  int top = std::clamp<int>(limits.ptMaxPosition.y + insets.top, work.top,
                            std::max<int>(work.top, work.bottom - clientHeight));
  if (hasSurface) {
    manager.display().requestState(window, SurfaceState::Maximized);
  }
  placeWindow(window, nullptr, left - insets.left, top - insets.top, width, height, SWP_NOZORDER, false);
}

void minimizeWindow(HWND window, ShowState state) {
  WindowManager& manager = WindowManager::instance();
  // Under a desktop manager the window asks to become an icon (WM_CHANGE_STATE); alone it is
  // unmapped until it is restored, by the program or by another client mapping it.
  if (askWindowManager(window, SurfaceState::Minimized)) {
    return;
  }
  bool hasSurface = false;
  if (!enterState(window, state, ShowState::Minimized, hasSurface)) {
    return;
  }
  if (hasSurface) {
    manager.display().requestState(window, SurfaceState::Minimized);
  }
  // The rectangle stays as it is, since minimizing does not go through placeWindow; the program
  // learns of the change from the kind and a size of zero.
  callProcedure(window, WM_SIZE, SIZE_MINIMIZED, 0);
}

void restoreWindow(HWND window, ShowState state) {
  WindowManager& manager = WindowManager::instance();
  RECT restored{};
  {
    // The remembered rectangle is copied out under the lock for the placement below, which runs
    // without it.
    std::lock_guard lock(manager.mutex());
    if (Window* found = manager.find(window)) {
      restored = found->restoredRect;
    }
  }
  // A desktop manager puts back the geometry it kept; alone the window does it itself.
  if (askWindowManager(window, SurfaceState::Normal)) {
    return;
  }
  bool hasSurface = false;
  if (!enterState(window, state, ShowState::Normal, hasSurface)) {
    return;
  }
  if (hasSurface) {
    manager.display().requestState(window, SurfaceState::Normal);
  }
  // An empty rectangle is not put back, as the window would shrink to nothing.
  if (state == ShowState::Maximized && !rectIsEmpty(restored)) {
    placeWindow(window, nullptr, restored.left, restored.top, restored.right - restored.left,
                restored.bottom - restored.top, SWP_NOZORDER, false);
  }
  // WM_SIZE is sent here whether or not the rectangle changed, and its kind is SIZE_RESTORED
  // because the state is Normal by now.
  WINDOWPOS position{window, nullptr, 0, 0, 0, 0, SWP_NOMOVE};
  sendSizeMessages(window, position);
}

// The first showing of a top-level window: its size is reported, its surface shown once its
// first frame is painted (flushDamage), and it takes the keyboard focus unless told not to.
void finishFirstShowing(HWND window, int command, bool minimize) {
  WindowManager& manager = WindowManager::instance();
  bool reportSize = false;
  {
    std::lock_guard lock(manager.mutex());
    Window* found = manager.find(window);
    // ShowWindow comes here each time a hidden top-level window appears; this flag limits the
    // report to the first time. With no flags set in the position, both WM_MOVE and WM_SIZE go
    // out.
    if (found && !found->sizeReported) {
      found->sizeReported = true;
      reportSize = found->showState == ShowState::Normal;
    }
  }
  if (reportSize) {
    WINDOWPOS position{window, nullptr, 0, 0, 0, 0, 0};
    sendSizeMessages(window, position);
  }
  {
    std::lock_guard lock(manager.mutex());
    Window* found = manager.find(window);
    // Looked up again after the messages. A window whose surface could not be created, or that is
    // minimized, is not marked, so no painted frame will try to show it.
    if (found && found->hasSurface && found->showState != ShowState::Minimized) {
      found->showAfterPainting = true;
    }
  }
  // The focus is taken only when the thread has none, so a control that the program focused while
  // creating the window keeps it.
  if (command != SW_SHOWNA && command != SW_SHOWNOACTIVATE && !minimize && GetFocus() == nullptr) {
    SetFocus(window);
  }
}

} // namespace

} // namespace platform

// Returns whether the window was visible before, not whether the call succeeded. The lookup's lock
// ends with the inner block, because all the steps after it run procedures or the display.
// Commands that name no state, such as SW_SHOW, only make the window visible.
BOOL ShowWindow(HWND window, int command) {
  bool wasVisible = false;
  bool topLevel = false;
  platform::ShowState state = platform::ShowState::Normal;
  {
    platform::LockedWindow found(window, platform::LockedWindow::Lookup::NotDesktop);
    if (!found || !found.ownedByCaller()) {
      return FALSE;
    }
    wasVisible = found->visible;
    topLevel = !found->isChild();
    state = found->showState;
  }
  if (command == SW_HIDE) {
    // Hiding a window that is already hidden sends no message.
    return wasVisible ? platform::hideWindow(window) : FALSE;
  }
  bool minimize = command == SW_MINIMIZE || command == SW_SHOWMINIMIZED || command == SW_SHOWMINNOACTIVE;
  bool maximize = command == SW_SHOWMAXIMIZED;
  bool restore = command == SW_RESTORE || command == SW_SHOWNORMAL || command == SW_SHOWDEFAULT;
  // A hidden window is made visible first, so that its surface exists when the state change below
  // is requested of the display.
  if (!wasVisible && !platform::makeVisible(window, topLevel)) {
    return FALSE;
  }
  // Only a top-level window can be maximized. A state the window already has is not entered again,
  // so repeating a command sends nothing.
  if (topLevel && maximize && state != platform::ShowState::Maximized) {
    platform::maximizeWindow(window, state);
  } else if (minimize && state != platform::ShowState::Minimized) {
    platform::minimizeWindow(window, state);
  } else if (restore && state != platform::ShowState::Normal) {
    platform::restoreWindow(window, state);
  }
  if (!wasVisible && topLevel) {
    platform::finishFirstShowing(window, command, minimize);
  }
  return wasVisible ? TRUE : FALSE;
}

// Passes false for fromDisplay, so the program's move marks the window as positioned and the
// display is told of each real change.
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  return platform::placeWindow(window, insertAfter, x, y, width, height, flags, false);
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  platform::LockedWindow found(window);
  if (!found) {
    return FALSE;
  }
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The rectangle of a top-level window is stored in screen coordinates and needs no conversion.
  if (!found->isChild()) {
    *rect = found->rect;
    return TRUE;
  }
  Window* parent = found.manager().find(found->parent);
  POINT origin = parent ? found.manager().clientOriginOnScreen(*parent) : POINT{0, 0};
  *rect = platform::offset(found->rect, origin.x, origin.y);
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  platform::LockedWindow found(window);
  if (!found) {
    return FALSE;
  }
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *rect = found.manager().clientRect(*found);
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) { return platform::moveByClientOrigin(window, point, 1); }

BOOL ScreenToClient(HWND window, POINT* point) { return platform::moveByClientOrigin(window, point, -1); }

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  // The temporary lookup, and its lock, ends with the condition. It must not last into
  // SendMessageA, which runs the window procedure.
  if (!platform::LockedWindow(window)) {
    return FALSE;
  }
  // The text goes through WM_SETTEXT, so the window's procedure decides what to do with it. A null
  // text is sent as an empty one, which spares the procedure the check.
  return SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowTextA(HWND window, LPSTR buffer, int size) {
  if (!platform::LockedWindow(window)) {
    return 0;
  }
  if (!buffer || size <= 0) {
    return 0;
  }
  // Terminated beforehand, so the caller can read the buffer even if the procedure ignores
  // WM_GETTEXT.
  buffer[0] = '\0';
  return static_cast<int>(
      SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

// Moves the calling thread's focus; null takes it away, and a window of another thread is refused.
// The new focus is stored before either message is sent, so a handler that calls GetFocus already
// sees it. The messages are sent without the lock.
HWND SetFocus(HWND window) {
  WindowManager& manager = WindowManager::instance();
  DWORD thread = GetCurrentThreadId();
  HWND previous = nullptr;
  {
    std::lock_guard lock(manager.mutex());
    previous = manager.focusOf(thread);
    if (window) {
      Window* found = manager.find(window);
      if (!found || !platform::ownedByCaller(*found)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    }
    // Focusing the window that has the focus already sends no messages.
    if (previous == window) {
      return previous;
    }
    manager.setFocusOf(thread, window);
    if (Window* found = window ? manager.find(window) : nullptr; found && found->isChild()) {
      // The top-level window remembers which of its children last had the focus.
      if (Window* top = manager.find(manager.topLevelOf(window))) {
        top->lastFocus = window;
      }
    }
  }
  if (previous) {
    // Each message names the other side: the loser learns who gets the focus, the winner who had
    // it.
    platform::callProcedure(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
  }
  if (window) {
    platform::callProcedure(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  }
  return previous;
}

HWND GetFocus() {
  WindowManager& manager = WindowManager::instance();
  std::lock_guard lock(manager.mutex());
  return manager.focusOf(GetCurrentThreadId());
}

BOOL EnableWindow(HWND window, BOOL enable) {
  bool wasDisabled = false;
  {
    platform::LockedWindow found(window);
    if (!found) {
      return FALSE;
    }
    wasDisabled = !found->enabled;
    found->enabled = enable != FALSE;
    // The flag and the style bit are changed together, so a style read through GetWindowLongA
    // agrees with IsWindowEnabled after this call.
    found->style = enable ? (found->style & ~WS_DISABLED) : (found->style | WS_DISABLED);
  }
  // The comparison is true exactly when the state changed: a disabled window being enabled
  // compares true with true, an enabled one being disabled compares false with false. Enabling an
  // enabled window sends nothing. The message waits until the lock is released.
  if (wasDisabled == (enable != FALSE)) {
    SendMessageA(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
  }
  return wasDisabled ? TRUE : FALSE;
}

// Looks at the window's own flag only; a disabled parent does not make its children answer FALSE.
BOOL IsWindowEnabled(HWND window) {
  platform::LockedWindow found(window, platform::LockedWindow::Lookup::Quietly);
  return found && found->enabled ? TRUE : FALSE;
}

HWND SetCapture(HWND window) {
  WindowManager& manager = WindowManager::instance();
  std::lock_guard lock(manager.mutex());
  HWND previous = manager.captureOf(GetCurrentThreadId());
  // An unknown handle stores null, which ends any capture of this thread just as ReleaseCapture
  // does.
  manager.setCaptureOf(GetCurrentThreadId(), manager.find(window) ? window : nullptr);
  return previous;
}

BOOL ReleaseCapture() {
  WindowManager& manager = WindowManager::instance();
  std::lock_guard lock(manager.mutex());
  manager.setCaptureOf(GetCurrentThreadId(), nullptr);
  return TRUE;
}

// Knows only Shift, Control and Alt, as the calling thread's queue has them; other keys read as
// up. A thread without a queue gets 0.
SHORT GetKeyState(int virtualKey) {
  platform::ThreadQueue* queue = platform::ThreadQueue::currentIfAny();
  if (!queue) {
    return 0;
  }
  bool down = (virtualKey == VK_SHIFT && queue->shiftDown()) || (virtualKey == VK_CONTROL && queue->controlDown()) ||
              (virtualKey == VK_MENU && queue->altDown());
  // 0x8000 sets the top bit of a SHORT, making it -32768, so both the usual tests, for a negative
  // value and for the high bit, report the key as down.
  return down ? static_cast<SHORT>(0x8000) : SHORT{0};
}
