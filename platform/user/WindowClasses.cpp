// Window classes.

#include "platform/api/Kernel.h"
#include "platform/api/User.h"
#include "platform/gdi/ScreenResolution.h"
#include "platform/kernel/Check.h"
#include "platform/resources/ProgramResources.h"
#include "platform/user/IconScaling.h"
#include "platform/user/LockedWindow.h"
#include "platform/user/WindowInternals.h"
#include "platform/user/WindowManager.h"

#include <string>

using platform::WindowManager;

// Looks the icon up among the program's resources and passes the display a view of its pixels,
// scaled first when the screen is not at the standard resolution.
void platform::showIconOn(HWND surface, HICON icon) {
  const ResourceImage* image = ProgramResources::icon(icon);
  if (!image) {
    return;
  }
  if (screenDotsPerInch() != STANDARD_DOTS_PER_INCH) {
    // The view passed to the display points into this image's pixels, so the image has to live
    // until setIcon returns.
    const ResourceImage scaled = scaledIcon(*image, scaledForScreen(image->width), scaledForScreen(image->height));
    WindowManager::instance().display().setIcon(
        surface, PixelView{scaled.pixels.data(), scaled.width, scaled.height, scaled.width});
    return;
  }
  WindowManager::instance().display().setIcon(
      surface, PixelView{image->pixels.data(), image->width, image->height, image->width});
}

namespace {

// Turns a class name argument into the text findClass looks up. A small integer passed in place of
// a pointer is written as text, 5 becoming "#5", and must be recognised before the value is read
// as a string. Null gives an empty name, which RegisterClassA never registers.
std::string classNameOf(LPCSTR name) {
  if (name == nullptr) {
    return {};
  }
  if (IS_INTRESOURCE(name)) {
    return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
  }
  return name;
}

} // namespace

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
  // The integer test comes before the first character is read, because an integer name is no
  // address to read from.
  if (!windowClass || !windowClass->lpszClassName || IS_INTRESOURCE(windowClass->lpszClassName) ||
      windowClass->lpszClassName[0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto entry = std::make_shared<platform::WindowClass>();
  entry->name = windowClass->lpszClassName;
  entry->style = windowClass->style;
  entry->procedure = windowClass->lpfnWndProc;
  entry->instance = windowClass->hInstance;
  entry->icon = windowClass->hIcon;
  entry->cursor = windowClass->hCursor;
  entry->background = windowClass->hbrBackground;
  WindowManager& manager = WindowManager::instance();
  std::lock_guard lock(manager.mutex());
  // addClass gets its own reference to the entry and writes the atom into the same object, which
  // is why the atom can be read from `entry` below.
  if (!manager.addClass(entry)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  return entry->atom;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  WindowManager& manager = WindowManager::instance();
  std::lock_guard lock(manager.mutex());
  std::shared_ptr<platform::WindowClass> entry = manager.findClass(classNameOf(className));
  if (!entry) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // The count and the removal are under one lock, so no window can be counted in between. A class
  // still in use stays registered and the call fails.
  if (entry->windowCount > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  manager.removeClass(entry->name);
  return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, WNDCLASSA* windowClass) {
  WindowManager& manager = WindowManager::instance();
  std::lock_guard lock(manager.mutex());
  std::shared_ptr<platform::WindowClass> entry = manager.findClass(classNameOf(className));
  if (!entry) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // A null record makes the call a plain test of whether the class exists. Otherwise the record is
  // zeroed first, so members that WindowClass does not keep read as 0.
  if (windowClass) {
    *windowClass = WNDCLASSA{};
    windowClass->style = entry->style;
    windowClass->lpfnWndProc = entry->procedure;
    windowClass->hInstance = entry->instance;
    windowClass->hIcon = entry->icon;
    windowClass->hCursor = entry->cursor;
    windowClass->hbrBackground = entry->background;
    // The caller's own name pointer stays valid for as long as it needs the record.
    windowClass->lpszClassName = className;
  }
  return TRUE;
}

// Replaces one value in the class record that the window shares with the others of its class, and
// returns the old value. A new icon is also passed on to surfaces already on the display, which is
// done in two steps: the windows are gathered while `found` is held and told once it is released.
ULONG_PTR SetClassLongA(HWND window, int index, LONG_PTR value) {
  WindowManager& manager = WindowManager::instance();
  ULONG_PTR previous = 0;
  std::vector<HWND> surfaces;
  {
    platform::LockedWindow found(window, platform::LockedWindow::Lookup::NotDesktop);
    if (!found) {
      return 0;
    }
    PLATFORM_CHECK(found->windowClass != nullptr, "every window but the desktop is made from a class");
    platform::WindowClass& entry = *found->windowClass;
    switch (index) {
    case GCL_HICON:
      previous = reinterpret_cast<ULONG_PTR>(entry.icon);
      entry.icon = reinterpret_cast<HICON>(value);
      break;
    case GCL_HCURSOR:
      previous = reinterpret_cast<ULONG_PTR>(entry.cursor);
      entry.cursor = reinterpret_cast<HCURSOR>(value);
      break;
    case GCL_HBRBACKGROUND:
      previous = reinterpret_cast<ULONG_PTR>(entry.background);
      entry.background = reinterpret_cast<HBRUSH>(value);
      break;
    // Only the class record changes here. Each Window has a procedure field of its own, which
    // keeps its value.
    case GCL_WNDPROC:
      previous = reinterpret_cast<ULONG_PTR>(entry.procedure);
      entry.procedure = reinterpret_cast<WNDPROC>(value);
      break;
    case GCL_STYLE:
      previous = entry.style;
      entry.style = static_cast<UINT>(value);
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (index == GCL_HICON) {
      for (HWND candidate : manager.windowsOfThread(*found->queue)) {
        // The handle was just read from the window table within the same block, so the lookup
        // finds it and needs no null test.
        platform::Window* other = manager.find(candidate);
        if (other->windowClass == found->windowClass && other->hasSurface) {
          surfaces.push_back(candidate);
        }
      }
    }
  }
  for (HWND surface : surfaces) {
    platform::showIconOn(surface, reinterpret_cast<HICON>(value));
  }
  // 0 is also what a failed call returns. Clearing the last error lets the caller tell an old
  // value that really was 0, such as a class without an icon, from a failure.
  if (previous == 0) {
    SetLastError(ERROR_SUCCESS);
  }
  return previous;
}

// A result of 0 may be the stored value itself. Unlike SetClassLongA, this leaves the last error
// as it was in that case.
ULONG_PTR GetClassLongA(HWND window, int index) {
  platform::LockedWindow found(window, platform::LockedWindow::Lookup::NotDesktop);
  if (!found) {
    return 0;
  }
  PLATFORM_CHECK(found->windowClass != nullptr, "every window but the desktop is made from a class");
  const platform::WindowClass& entry = *found->windowClass;
  switch (index) {
  case GCL_HICON:
    return reinterpret_cast<ULONG_PTR>(entry.icon);
  case GCL_HCURSOR:
    return reinterpret_cast<ULONG_PTR>(entry.cursor);
  case GCL_HBRBACKGROUND:
    return reinterpret_cast<ULONG_PTR>(entry.background);
  case GCL_WNDPROC:
    return reinterpret_cast<ULONG_PTR>(entry.procedure);
  case GCL_STYLE:
    return entry.style;
  default:
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
}
