#pragma once
// The timers of one thread's windows (SetTimer): each comes due every `interval` milliseconds and
// is then taken out as one WM_TIMER, after every other kind of message, as the platform has it. A
// timer that came due several times while its thread was busy gives one message. Owner thread
// only, so nothing here is locked: a window's timers are set and killed on the window's thread.

#include "platform/api/User.h"

#include <chrono>
#include <optional>
#include <vector>

namespace platform {

class ThreadTimers {
public:
  // The calling thread's timers.
  static ThreadTimers& current();

  // Setting an existing (window, id) again restarts it with the new interval.
  void set(HWND window, UINT_PTR id, UINT milliseconds);
  bool kill(HWND window, UINT_PTR id);
  // A WM_TIMER of a due timer that the filter accepts; it comes due again an interval later. A
  // timer whose window is gone is dropped.
  bool takeDue(MSG& message, HWND filterWindow, UINT filterMin, UINT filterMax, bool remove);
  // When the next timer comes due; none without timers.
  std::optional<std::chrono::steady_clock::time_point> nextDue() const;

private:
  struct Timer {
    HWND window;
    UINT_PTR id;
    std::chrono::milliseconds interval;
    std::chrono::steady_clock::time_point due;
  };
  std::vector<Timer> m_timers;
};

} // namespace platform
