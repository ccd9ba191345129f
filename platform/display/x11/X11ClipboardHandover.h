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
    KeeperStarted,
    Lost // no manager kept it and no keeper could be started
  };

  // How long a clipboard manager may take to save the text, and then to hand it back.
  static constexpr std::chrono::milliseconds managerLimit{3000};
  static constexpr std::chrono::milliseconds readBackLimit{1000};

  X11ClipboardHandover(::Display* display, const X11Atoms& atoms, X11Clipboard& clipboard);

  Outcome run();

private:
  bool toManager();
  // True when the manager that now owns CLIPBOARD hands out the same text (or a large one, in
  // pieces, which it would not offer empty).
  bool managerHandsOut(const std::string& utf8);
  // Hands the selection's events to the clipboard until `finished` says an event ends the wait
  // (true), the deadline passes or the connection goes (false).
  bool serveUntil(const std::function<bool(const XEvent&)>& finished, std::chrono::steady_clock::time_point deadline);

  ::Display* m_display;
  const X11Atoms& m_atoms;
  X11Clipboard& m_clipboard;
};

} // namespace platform
