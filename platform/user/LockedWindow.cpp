/*
 * Looks a window up with the manager's mutex already held: the members initialise in declaration
 * order, lock before search, and the lock lasts as long as the object. One short test decides
 * ownership by thread.
 */
#include "platform/user/LockedWindow.h"

#include "platform/api/Kernel.h"
#include "platform/user/ThreadQueue.h"

namespace platform {

LockedWindow::LockedWindow(HWND handle, Lookup lookup)
    : m_manager(WindowManager::instance()), m_lock(m_manager.mutex()), m_handle(handle),
      m_window(m_manager.find(handle)) {
  if (m_window != nullptr && lookup == Lookup::NotDesktop && handle == m_manager.desktopHandle()) {
    m_window = nullptr;
  }
  if (m_window == nullptr && lookup != Lookup::Quietly) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  }
}

bool LockedWindow::ownedByCaller() const {
  if (m_window != nullptr && platform::ownedByCaller(*m_window)) {
    return true;
  }
  SetLastError(ERROR_ACCESS_DENIED);
  return false;
}

// A window without a queue belongs to no thread, so the answer is false.
bool ownedByCaller(const Window& window) { return window.queue && window.queue->threadId() == GetCurrentThreadId(); }

} // namespace platform
