#pragma once
// One window of the tree. Every field is read and written under the WindowManager's lock; window
// procedures are called with no lock held.

#include "platform/api/User.h"
#include "platform/display/Display.h"
#include "platform/gdi/PixelBuffer.h"
#include "platform/user/ThreadQueue.h"
#include "platform/user/WindowClass.h"

#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class ShowState { Normal, Minimized, Maximized };

struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> windowClass;
  std::shared_ptr<ThreadQueue> queue; // the owning thread's
  DWORD style = 0;
  DWORD exStyle = 0;
  WNDPROC procedure = nullptr;
  LONG_PTR userData = 0;
  HINSTANCE instance = nullptr;
  LONG_PTR id = 0;
  HWND parent = nullptr;      // for child windows
  HWND owner = nullptr;       // for top-level windows
  std::vector<HWND> children; // top of the z-order first
  RECT rect{};                // outer rectangle: screen coordinates for a top-level window,
                              // the parent's client coordinates for a child
  std::string text;
  bool visible = false;
  bool enabled = true;
  bool destroying = false;
  ShowState showState = ShowState::Normal;
  bool sizeReported = false; // a top-level window reports its size on its first showing
  RECT restoredRect{};
  bool positioned = false;  // top-level: the program chose where it goes
  HWND lastFocus = nullptr; // top-level: the child that had the keyboard focus last

  // Painting: the part of the client area that needs painting, in client coordinates.
  bool needsPaint = false;
  bool erase = false;
  RECT update{};

  // Top-level windows only: the client area's pixels and the display surface showing them.
  std::shared_ptr<PixelBuffer> buffer;
  bool hasSurface = false;
  SurfaceKind kind = SurfaceKind::TopLevel;
  std::vector<HDC> openContexts;
  RECT pendingDamage{}; // painted but not yet shown, client coordinates
  // The surface of a window shown for the first time waits for its first frame, so that the
  // screen never shows it blank: it is shown with the first painting the display is given, or
  // when the thread next finds nothing to paint.
  bool showAfterPainting = false;

  HMENU systemMenu = nullptr;

  bool isChild() const { return (style & WS_CHILD) != 0; }
};

} // namespace platform
