#pragma once
// The clipboard keeper: a process of its own that serves the CLIPBOARD text after the program has
// ended, until another client takes the selection. It is the program's own executable started
// afresh in a hidden mode (never a forked copy of the threaded program), so that it runs nothing
// but this: its own X connection, the text it was handed through a pipe, and the selection.
//
// start runs in the program, on the backend thread, while the program still owns the selection;
// it returns once the keeper owns it, or when the keeper failed or did not manage within the bound.
// The keeper leaves the program's session and working folder ("/"), has /dev/null as its standard
// files and holds no other file but its connection; each INCR transfer it serves is bounded
// (X11Clipboard::transferLimit), so that a reader that stops asking cannot keep it alive.

#include "platform/display/x11/X11Backend.h"

#include <chrono>
#include <string>

namespace platform {

class X11ClipboardKeeper {
public:
  // The hidden first argument that makes the program a keeper; the second names the display.
  static constexpr const char* mode = X11_KEEPER_MODE;
  // How long the program waits for the keeper to take the selection.
  static constexpr std::chrono::milliseconds startLimit{3000};

  // Starts a keeper of `utf8` on the named display; true once it owns CLIPBOARD.
  static bool start(const std::string& displayName, const std::string& utf8);
  // The keeper process's whole life; argv is {program, mode, display}. Standard input carries the
  // text, and the keeper writes one byte to standard output once it owns the selection. Answers
  // the exit code.
  static int run(int argc, char** argv);
};

} // namespace platform
