#pragma once
// What becomes of the CLIPBOARD text when the program ends while it owns the selection: "copy,
// close, paste into a mail" must still paste. Runs once, on the backend thread, after every
// surface is gone.
//
// A clipboard manager that owns CLIPBOARD_MANAGER is asked to take the text (the freedesktop
// SAVE_TARGETS request); the program keeps answering its requests until it says it has saved it.
// With no manager, or one that refuses or does not answer in time, the process forks a keeper: the
// child keeps the connection and the selection window (as xclip does), closes every other file,
// leaves the session, and serves the same targets until another client takes the selection, then
// ends. The parent must not touch the connection after that.

#include "platform/display/x11/X11Atoms.h"
#include "platform/display/x11/X11Clipboard.h"

#include <X11/Xlib.h>

#include <chrono>
#include <functional>

namespace platform {

class X11ClipboardHandover {
public:
  enum class Outcome {
    NothingToKeep, // the program did not own the selection
    SavedByManager,
    KeeperStarted, // the connection now belongs to the keeper
    Lost           // no manager took it and no keeper could be started
  };

  X11ClipboardHandover(::Display* display, const X11Atoms& atoms, X11Clipboard& clipboard);

  Outcome run(std::chrono::milliseconds managerLimit);

private:
  bool toManager(std::chrono::milliseconds limit);
  bool toKeeper();
  [[noreturn]] void keep();
  // Hands the selection's events to the clipboard until `finished` says an event ends the wait
  // (true), the deadline passes or the connection goes (false).
  bool serveUntil(const std::function<bool(const XEvent&)>& finished, std::chrono::steady_clock::time_point deadline);
  void dispatch(XEvent& event);

  ::Display* m_display;
  const X11Atoms& m_atoms;
  X11Clipboard& m_clipboard;
};

} // namespace platform
