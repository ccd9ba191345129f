#pragma once
// What becomes of the CLIPBOARD text when the program ends while it owns the selection: "copy,
// close, paste into a mail" must still paste. Runs once, on the backend thread, from the display's
// shut-down call (after the input method is closed and every surface is gone), never from a
// destructor.
//
// A clipboard manager that owns CLIPBOARD_MANAGER is asked to take the text (the freedesktop
// SAVE_TARGETS request); the program keeps answering its requests until it says it has saved it.
// The text is then read back once: a manager that says it saved it and hands out nothing (weston's
// does) or something else is not trusted with it. Without a manager that keeps it, a keeper process
// is started afresh (X11ClipboardKeeper) and the text handed to it. The connection stays the
// program's throughout; it is closed as usual afterwards.
//
// Every wait on another client shares one deadline, `limit` after the start: a manager or a keeper
// that is slow or stopped must not hold the program's end. The manager's waits end `keeperShare`
// before it, so that a keeper still gets its turn after a manager that never answered. A keeper
// that has not taken the selection by the deadline takes it afterwards, unless another client has
// taken it meanwhile: it is handed the time from which the text is the clipboard's.

#include "platform/display/x11/X11Atoms.h"
#include "platform/display/x11/X11Clipboard.h"

#include <X11/Xlib.h>

#include <chrono>
#include <functional>
#include <string>

namespace platform {

class X11ClipboardHandover {
public:
  enum class Outcome {
    NothingToKeep, // the program did not own the selection (or another client took it meanwhile)
    SavedByManager,
    KeeperStarted, // it owns the selection, or has the text and had not failed by the deadline
    Lost           // no manager kept it, and no keeper could be started or it could not take over
  };

  // How long the hand-over may wait on other clients in all, and the part of it that is the
  // keeper's alone.
  static constexpr std::chrono::milliseconds limit{750};
  static constexpr std::chrono::milliseconds keeperShare{250};

  X11ClipboardHandover(::Display* display, const X11Atoms& atoms, X11Clipboard& clipboard);

  Outcome run();

private:
  using Clock = std::chrono::steady_clock;

  bool toManager(Clock::time_point deadline);
  // True when the manager that now owns CLIPBOARD hands out the same text (or a large one, in
  // pieces, which it would not offer empty).
  bool managerHandsOut(const std::string& utf8, Clock::time_point deadline);
  // Hands the selection's events to the clipboard until `finished` says an event ends the wait
  // (true), the deadline passes or the connection goes (false).
  bool serveUntil(const std::function<bool(const XEvent&)>& finished, Clock::time_point deadline);

  ::Display* m_display;
  const X11Atoms& m_atoms;
  X11Clipboard& m_clipboard;
};

} // namespace platform
