/*
 * Keeps, for each thread, the window last given a mouse message and the cursor last set, and turns
 * them into a pointer shape on the display. DispatchMessageA calls notePointerOver before the
 * window procedure, so a SetCursor made there finds that window. SetCursor then looks up the
 * top-level surface and tells the display only when surface or shape differs from the last one
 * told.
 */
#include "platform/user/Pointer.h"

#include "platform/display/Display.h"
#include "platform/resources/ProgramResources.h"
#include "platform/user/WindowManager.h"

#include <mutex>

namespace platform {

namespace {

struct PointerState {
  HWND over = nullptr;      // the window of the last mouse message
  HCURSOR cursor = nullptr; // what SetCursor last set
  HWND shownOn = nullptr;   // the surface the display was last told about, and the shape
  PointerShape shown = PointerShape::Arrow;
};

PointerState& state() {
  static thread_local PointerState pointer;
  return pointer;
}

PointerShape shapeOf(HCURSOR cursor) {
  switch (ProgramResources::cursorId(cursor)) {
  case 32513:
    return PointerShape::TextBeam;
  case 32514:
    return PointerShape::Busy;
  case 32644:
    return PointerShape::ResizeLeftRight;
  default:
    return PointerShape::Arrow;
  }
}

} // namespace

void notePointerOver(HWND window) { state().over = window; }

} // namespace platform

HCURSOR SetCursor(HCURSOR cursor) {
  platform::PointerState& pointer = platform::state();
  HCURSOR const previous = pointer.cursor;
  pointer.cursor = cursor;
  // Before the first mouse message there is no surface to tell, but the cursor is remembered for
  // the next call to return.
  if (pointer.over == nullptr) {
    return previous;
  }
  platform::WindowManager& manager = platform::WindowManager::instance();
  HWND surface = nullptr;
  {
    std::lock_guard lock(manager.mutex());
    surface = manager.topLevelOf(pointer.over);
  }
  platform::PointerShape const shape = platform::shapeOf(cursor);
  if (surface != nullptr && (surface != pointer.shownOn || shape != pointer.shown)) {
    pointer.shownOn = surface;
    pointer.shown = shape;
    manager.display().setPointer(surface, shape);
  }
  return previous;
}
