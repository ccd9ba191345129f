// Invalidation and painting. Every window draws into its top-level window's buffer through a
// device context placed at the window's client origin and clipped to what of it can be seen; the
// display is shown the painted rectangles once the thread has no more painting to do.

#include "platform/api/Gdi.h"
#include "platform/api/Kernel.h"
#include "platform/api/User.h"
#include "platform/gdi/DeviceContextFactory.h"
#include "platform/kernel/Check.h"
#include "platform/user/LockedWindow.h"
#include "platform/user/WindowInternals.h"
#include "platform/user/WindowManager.h"

#include <algorithm>
#include <unordered_map>

namespace platform {

namespace {

struct OpenContext {
  HWND window = nullptr;
  HWND topLevel = nullptr;
  POINT origin{};
  RECT visible{}; // the window's visible client area, its own coordinates
};

// The contexts made by BeginPaint and GetDC, by handle. Guarded by the window manager's lock.
std::unordered_map<HDC, OpenContext>& openContexts() {
  static std::unordered_map<HDC, OpenContext> contexts;
  return contexts;
}

void addDamageLocked(WindowManager& manager, HWND topLevel, const RECT& area) {
  Window* top = manager.find(topLevel);
  if (!top || rectIsEmpty(area)) {
    return;
  }
  top->pendingDamage = unite(top->pendingDamage, area);
}

void invalidateChildren(WindowManager& manager, Window& window, const RECT& area, bool erase) {
  for (HWND childHandle : window.children) {
    Window* child = manager.find(childHandle);
    if (!child || !child->visible) {
      continue;
    }
    RECT insets = manager.frameInsets(*child);
    RECT inChild = offset(area, -(child->rect.left + insets.left), -(child->rect.top + insets.top));
    invalidateLocked(*child, &inChild, erase);
  }
}

} // namespace

void invalidateLocked(Window& window, const RECT* area, bool erase) {
  WindowManager& manager = WindowManager::instance();
  RECT client = manager.clientRect(window);
  RECT part = area ? intersect(*area, client) : client;
  if (rectIsEmpty(part)) {
    return;
  }
  window.update = window.needsPaint ? unite(window.update, part) : part;
  window.needsPaint = true;
  window.erase = window.erase || erase;
  // The parent's painting covers its children, so they are painted again after it.
  invalidateChildren(manager, window, part, erase);
  if (window.queue) {
    window.queue->notePaint();
  }
}

void presentArea(HWND topLevel, const RECT& area) {
  WindowManager& manager = WindowManager::instance();
  std::shared_ptr<PixelBuffer> buffer;
  RECT part{};
  {
    std::lock_guard lock(manager.mutex());
    Window* top = manager.find(topLevel);
    if (!top || !top->hasSurface || !top->buffer) {
      return;
    }
    buffer = top->buffer;
    part = intersect(area, RECT{0, 0, buffer->width(), buffer->height()});
  }
  if (rectIsEmpty(part)) {
    return;
  }
  // The buffer is drawn only by the window's own thread, which is the caller.
  manager.display().present(topLevel, PixelView{buffer->data(), buffer->width(), buffer->height(), buffer->width()},
                            part);
}

void flushDamage(ThreadQueue& queue) {
  WindowManager& manager = WindowManager::instance();
  std::vector<std::pair<HWND, RECT>> damaged;
  std::vector<HWND> shown;
  {
    std::lock_guard lock(manager.mutex());
    for (HWND top : manager.topLevelsOfThread(queue)) {
      Window* window = manager.find(top);
      if (!rectIsEmpty(window->pendingDamage)) {
        damaged.emplace_back(top, window->pendingDamage);
        window->pendingDamage = RECT{0, 0, 0, 0};
      }
      if (window->showAfterPainting) {
        window->showAfterPainting = false;
        if (window->visible && window->hasSurface && window->showState != ShowState::Minimized) {
          shown.push_back(top);
        }
      }
    }
  }
  for (auto& [top, area] : damaged) {
    presentArea(top, area);
  }
  // After its first frame: the surface comes up with its pixels in place.
  for (HWND top : shown) {
    manager.display().showSurface(top);
  }
}

void releaseContextsOf(HWND window) {
  WindowManager& manager = WindowManager::instance();
  std::vector<HDC> contexts;
  {
    std::lock_guard lock(manager.mutex());
    for (auto it = openContexts().begin(); it != openContexts().end();) {
      if (it->second.window == window || it->second.topLevel == window) {
        contexts.push_back(it->first);
        it = openContexts().erase(it);
      } else {
        ++it;
      }
    }
  }
  for (HDC context : contexts) {
    DeviceContextFactory::release(context);
  }
}

namespace {

// Makes a context over the window's part of its top-level buffer, clipped to `clip` (the window's
// client coordinates) and to what of the window can be seen.
HDC makeContext(HWND handle, const RECT* clip, RECT& usedClip) {
  WindowManager& manager = WindowManager::instance();
  std::shared_ptr<PixelBuffer> buffer;
  OpenContext context;
  {
    LockedWindow window(handle);
    if (!window) {
      return nullptr;
    }
    context.window = handle;
    if (handle == manager.desktopHandle()) {
      context.topLevel = handle;
      buffer = window->buffer;
      context.visible = RECT{0, 0, buffer->width(), buffer->height()};
    } else {
      context.topLevel = manager.topLevelOf(handle);
      Window* top = manager.find(context.topLevel);
      PLATFORM_CHECK(top != nullptr, "every window in the tree has its top-level window there too");
      if (!top->buffer) {
        RECT client = manager.clientRect(*top);
        top->buffer = std::make_shared<PixelBuffer>(client.right, client.bottom, 0);
      }
      buffer = top->buffer;
      context.origin = manager.clientOriginInTopLevel(*window);
      context.visible = manager.visibleClientRect(*window);
    }
  }
  usedClip = clip ? intersect(*clip, context.visible) : context.visible;
  HDC dc = DeviceContextFactory::makeForBuffer(*buffer, context.origin, usedClip);
  if (!dc) {
    return nullptr;
  }
  std::lock_guard lock(manager.mutex());
  // The buffer must outlive the context: a destroyed window lets go of its contexts first.
  if (!manager.find(context.topLevel)) {
    DeviceContextFactory::release(dc);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  openContexts()[dc] = context;
  return dc;
}

// Ends a context; the area it may have drawn (top-level client coordinates) is shown later.
bool endContext(HDC dc, const RECT* drawn) {
  WindowManager& manager = WindowManager::instance();
  {
    std::lock_guard lock(manager.mutex());
    auto it = openContexts().find(dc);
    if (it == openContexts().end()) {
      return false;
    }
    OpenContext context = it->second;
    openContexts().erase(it);
    if (context.window != manager.desktopHandle()) {
      RECT area = drawn ? intersect(*drawn, context.visible) : context.visible;
      addDamageLocked(manager, context.topLevel, offset(area, context.origin.x, context.origin.y));
    }
  }
  DeviceContextFactory::release(dc);
  return true;
}

// A window of the calling thread; other threads' windows fail as if they did not exist.
bool isCallersWindow(HWND handle) {
  LockedWindow found(handle);
  if (found && !ownedByCaller(*found)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  return static_cast<bool>(found);
}

} // namespace

} // namespace platform

using platform::WindowManager;

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  platform::LockedWindow found(window);
  if (!found) {
    return FALSE;
  }
  platform::invalidateLocked(*found, rect, erase != FALSE);
  return TRUE;
}

BOOL UpdateWindow(HWND window) {
  bool needsPaint = false;
  {
    platform::LockedWindow found(window);
    if (!found) {
      return FALSE;
    }
    needsPaint = found->needsPaint && found.manager().isShowing(*found) && platform::ownedByCaller(*found);
  }
  if (needsPaint) {
    SendMessageA(window, WM_PAINT, 0, 0);
  }
  return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  if (!paint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  RECT update{};
  bool erase = false;
  {
    platform::LockedWindow found(window);
    if (!found || !platform::ownedByCaller(*found)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    update = found->needsPaint ? found->update : RECT{0, 0, 0, 0};
    erase = found->needsPaint && found->erase;
    found->needsPaint = false;
    found->erase = false;
    found->update = RECT{0, 0, 0, 0};
  }
  RECT clip{};
  HDC dc = platform::makeContext(window, &update, clip);
  *paint = PAINTSTRUCT{};
  paint->hdc = dc;
  paint->rcPaint = clip;
  paint->fErase = FALSE;
  if (dc && erase) {
    // fErase tells the procedure that the background still needs erasing.
    paint->fErase = SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0 ? TRUE : FALSE;
  }
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint) {
  if (!paint || !paint->hdc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return platform::endContext(paint->hdc, &paint->rcPaint) ? TRUE : FALSE;
}

HDC GetDC(HWND window) {
  if (window == nullptr) {
    window = GetDesktopWindow();
  }
  if (window != GetDesktopWindow() && !platform::isCallersWindow(window)) {
    return nullptr;
  }
  RECT clip{};
  return platform::makeContext(window, nullptr, clip);
}

int ReleaseDC(HWND, HDC dc) { return platform::endContext(dc, nullptr) ? 1 : 0; }
