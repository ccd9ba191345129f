#pragma once
// A window looked up under the window manager's lock, which stays held for as long as this lives:
// how an entry point starts. When the handle names no window (or, where refused, the desktop) it
// is empty, and the thread's error is ERROR_INVALID_WINDOW_HANDLE unless the look-up was quiet.

#include "platform/user/Window.h"
#include "platform/user/WindowManager.h"

#include <mutex>

namespace platform {

class LockedWindow {
public:
  enum class Lookup {
    AnyWindow,  // the desktop too
    NotDesktop, // the desktop fails like a window that does not exist
    Quietly     // any window, and the thread's error stays as it was
  };

  explicit LockedWindow(HWND handle, Lookup lookup = Lookup::AnyWindow);
  LockedWindow(const LockedWindow&) = delete;
  LockedWindow& operator=(const LockedWindow&) = delete;

  explicit operator bool() const { return m_window != nullptr; }
  Window& operator*() const { return *m_window; }
  Window* operator->() const { return m_window; }
  Window* get() const { return m_window; }
  HWND handle() const { return m_handle; }
  WindowManager& manager() const { return m_manager; }

  // True when the calling thread owns the window; otherwise sets ERROR_ACCESS_DENIED.
  bool ownedByCaller() const;

private:
  WindowManager& m_manager;
  std::unique_lock<std::mutex> m_lock;
  HWND m_handle;
  Window* m_window;
};

// True when the calling thread owns the window (the manager's lock held).
bool ownedByCaller(const Window& window);

} // namespace platform
