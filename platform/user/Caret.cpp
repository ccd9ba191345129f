// The thread's caret. Nothing draws it here: it only tells the display where the input method is
// to show the text it composes.

#include "platform/api/Kernel.h"
#include "platform/api/User.h"
#include "platform/display/Display.h"
#include "platform/user/Window.h"
#include "platform/user/WindowManager.h"

#include <mutex>

namespace {

// A null owner means the thread has no caret; the functions below test for that before they use
// the other fields.
struct Caret {
  HWND owner = nullptr;
  int width = 0;
  int height = 0;
  POINT position{0, 0};
};

// Each thread has its own caret, so reading and changing it needs no lock.
Caret& caret() {
  static thread_local Caret current;
  return current;
}

// Tells the display of the owner's top-level window where the caret's baseline begins.
void showSpot(const Caret& current) {
  platform::WindowManager& manager = platform::WindowManager::instance();
  HWND surface = nullptr;
  POINT origin{0, 0};
  {
    // The lock covers only the lookup; the results are copied out and the display is called after
    // it is released. The owner may have been destroyed since CreateCaret, in which case nothing
    // is told.
    std::lock_guard lock(manager.mutex());
    platform::Window* window = manager.find(current.owner);
    if (window == nullptr) {
      return;
    }
    surface = manager.topLevelOf(current.owner);
    origin = manager.clientOriginInTopLevel(*window);
  }
  if (surface != nullptr) {
    // With the client area at (10, 30), the caret at (5, 2) and a height of 16, the spot is (15,
    // 48).
    manager.display().setInputSpot(surface, origin.x + current.position.x,
                                   origin.y + current.position.y + current.height);
  }
}

} // namespace

BOOL CreateCaret(HWND window, HBITMAP bitmap, int width, int height) {
  if (bitmap != nullptr || width < 0 || height < 0 ||
      GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Silently replaces a caret the thread already has. The display learns of the new one only at
  // the next SetCaretPos.
  caret() = Caret{window, width, height, POINT{0, 0}};
  return TRUE;
}

BOOL DestroyCaret() {
  if (caret().owner == nullptr) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  caret() = Caret{};
  return TRUE;
}

BOOL SetCaretPos(int x, int y) {
  Caret& current = caret();
  if (current.owner == nullptr) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  current.position = POINT{x, y};
  showSpot(current);
  return TRUE;
}

BOOL GetCaretPos(POINT* point) {
  if (point == nullptr || caret().owner == nullptr) {
    SetLastError(point == nullptr ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  *point = caret().position;
  return TRUE;
}
