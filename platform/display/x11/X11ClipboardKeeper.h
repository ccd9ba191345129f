#pragma once
// The clipboard keeper: a process of its own that serves the CLIPBOARD text after the program has
// ended, until another client takes the selection. It is the program's own executable started
// afresh in a hidden mode (never a forked copy of the threaded program), so that it runs nothing
// but this: its own X connection, the text it was handed through a pipe, and the selection.
//
// start runs in the program, on the backend thread, while the program still owns the selection (or
// has just found a manager's save wanting). The text goes to the keeper in a file in memory, so
// handing it over waits for nobody; start then waits for the keeper to say it owns the selection,
// until the deadline it is given at most. A keeper that is later takes the selection all the same,
// with the time it was handed: the server gives it the selection only if no client has taken it
// since then, so a late keeper never overwrites what the user copied meanwhile.
// The keeper leaves the program's session and working folder ("/"), has /dev/null as its standard
// files and holds no other file but its connection; each INCR transfer it serves is bounded
// (X11Clipboard::transferLimit), so that a reader that stops asking cannot keep it alive.

#include "platform/display/x11/X11Backend.h"

#include <X11/Xlib.h>

#include <chrono>
#include <string>

namespace platform {

class X11ClipboardKeeper {
public:
  // The hidden first argument that makes the program a keeper; the second names the display, the
  // third the server time from which the text is the clipboard's (0: the keeper's own now).
  static constexpr const char* mode = X11_KEEPER_MODE;

  // Starts a keeper of `utf8` on the named display. True once it owns CLIPBOARD, or when it is
  // still on its way at the deadline; false when it could not be started or did not take over.
  static bool start(const std::string& displayName, const std::string& utf8, Time since,
                    std::chrono::steady_clock::time_point deadline);
  // The keeper process's whole life; argv is {program, mode, display, time}. Standard input carries
  // the text, and the keeper writes one byte to standard output once it owns the selection.
  // Answers the exit code.
  static int run(int argc, char** argv);
};

} // namespace platform
