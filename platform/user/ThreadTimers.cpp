/*
 * Keeps each thread's timers in a thread_local list and turns a due one into a WM_TIMER message.
 * SetTimer and KillTimer edit the calling thread's list, takeDue hands out at most one message a
 * call, and nextDue gives the earliest due time. SetTimer admits only windows of the calling
 * thread, so the list needs no lock.
 */
#include "platform/user/ThreadTimers.h"

#include "platform/api/Kernel.h"

#include <algorithm>

namespace platform {

ThreadTimers& ThreadTimers::current() {
  static thread_local ThreadTimers timers;
  return timers;
}

void ThreadTimers::set(HWND window, UINT_PTR id, UINT milliseconds) {
  // The platform makes a timer of less than 10 ms run every 10 ms.
  const auto interval = std::chrono::milliseconds(std::max<UINT>(milliseconds, 10));
  const auto due = std::chrono::steady_clock::now() + interval;
  for (Timer& timer : m_timers) {
    if (timer.window == window && timer.id == id) {
      timer.interval = interval;
      timer.due = due;
      return;
    }
  }
  m_timers.push_back(Timer{window, id, interval, due});
}

bool ThreadTimers::kill(HWND window, UINT_PTR id) {
  return std::erase_if(m_timers, [&](const Timer& timer) { return timer.window == window && timer.id == id; }) > 0;
}

bool ThreadTimers::takeDue(MSG& message, HWND filterWindow, UINT filterMin, UINT filterMax, bool remove) {
  // This runs before the filter is looked at, so timers of destroyed windows are dropped even when
  // the caller does not want WM_TIMER, and nextDue stops counting them.
  std::erase_if(m_timers, [](const Timer& timer) { return !IsWindow(timer.window); });
  const auto now = std::chrono::steady_clock::now();
  const bool wanted = (filterMin == 0 && filterMax == 0) || (WM_TIMER >= filterMin && WM_TIMER <= filterMax);
  if (!wanted) {
    return false;
  }
  for (Timer& timer : m_timers) {
    if (timer.due > now || (filterWindow != nullptr && filterWindow != timer.window)) {
      continue;
    }
    message = MSG{timer.window, WM_TIMER, timer.id, 0, GetTickCount(), POINT{0, 0}};
    // Counting from now, not from the old due time, folds missed periods into one message: with an
    // interval of 100 ms, due at 1000 and taken at 1350, the timer is next due at 1450. A peek
    // leaves it due.
    if (remove) {
      timer.due = now + timer.interval;
    }
    return true;
  }
  return false;
}

// The time can lie in the past while a due timer has not been taken.
std::optional<std::chrono::steady_clock::time_point> ThreadTimers::nextDue() const {
  if (m_timers.empty()) {
    return std::nullopt;
  }
  return std::min_element(m_timers.begin(), m_timers.end(),
                          [](const Timer& a, const Timer& b) { return a.due < b.due; })
      ->due;
}

} // namespace platform

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC procedure) {
  // Timers are for windows of the calling thread, and each is delivered as WM_TIMER to the
  // window's procedure.
  if (window == nullptr || procedure != nullptr || GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) {
    SetLastError(window == nullptr || procedure != nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  platform::ThreadTimers::current().set(window, id, milliseconds);
  return id == 0 ? 1 : id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  if (!platform::ThreadTimers::current().kill(window, id)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
