#pragma once
// The state of each window of a control class, by window, and the class's window procedure: the
// control is made from the creation record at WM_NCCREATE (Control::create) and dropped at
// WM_NCDESTROY, and every message between goes to its handle method. Messages come on the window's
// thread, but the windows of one class may belong to several threads, so the table is locked; a
// message holds its control for the whole call, since a notification may lead the parent to
// destroy the window.

#include "platform/api/User.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {

template <class Control>
class WindowTable {
public:
  static LRESULT procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      instance().add(window, Control::create(window, reinterpret_cast<const CREATESTRUCTA*>(lParam)));
      return DefWindowProcA(window, message, wParam, lParam);
    }
    std::shared_ptr<Control> control = instance().find(window);
    if (message == WM_NCDESTROY) {
      instance().remove(window);
      return DefWindowProcA(window, message, wParam, lParam);
    }
    if (!control) {
      return DefWindowProcA(window, message, wParam, lParam);
    }
    return control->handle(message, wParam, lParam);
  }

private:
  static WindowTable& instance() {
    static WindowTable* const table = new WindowTable(); // outlives every window
    return *table;
  }

  void add(HWND window, std::shared_ptr<Control> control) {
    std::lock_guard guard(m_mutex);
    m_controls[window] = std::move(control);
  }
  std::shared_ptr<Control> find(HWND window) const {
    std::lock_guard guard(m_mutex);
    auto found = m_controls.find(window);
    return found == m_controls.end() ? nullptr : found->second;
  }
  void remove(HWND window) {
    std::shared_ptr<Control> released; // destroyed after the lock is let go
    std::lock_guard guard(m_mutex);
    auto found = m_controls.find(window);
    if (found != m_controls.end()) {
      released = std::move(found->second);
      m_controls.erase(found);
    }
  }

  mutable std::mutex m_mutex;
  std::unordered_map<HWND, std::shared_ptr<Control>> m_controls;
};

} // namespace platform
