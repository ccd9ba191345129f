#pragma once
// The process's one X error handler, and the bracket that turns protocol errors into results.
//
// Requests on windows that may already be gone (a requestor's window during a clipboard transfer, a
// surface whose window the server destroyed) run inside an X11ErrorTrap on the backend thread:
// errors raised by requests issued inside the bracket are recorded in it, and end() syncs with the
// server and reports the first one. Errors outside any bracket are written to standard error and
// otherwise ignored, so that a stray error never ends the program.

#include <X11/Xlib.h>

namespace platform {

class X11ErrorTrap {
public:
  // Sets the handlers; idempotent. Called before the first connection opens.
  static void install();

  explicit X11ErrorTrap(::Display* display);
  ~X11ErrorTrap();
  X11ErrorTrap(const X11ErrorTrap&) = delete;
  X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

  // Waits for the server to handle every request so far; returns the first error code raised
  // inside the bracket (Success when there was none) and closes the bracket.
  int end();
  // The same without the round trip, right after a request that waited for its reply: the server
  // answers requests in order, so any error of the requests before it has come in already.
  int endAnswered();

private:
  static int handleError(::Display* display, XErrorEvent* error);

  ::Display* m_display;
  unsigned long m_firstSerial;
  int m_errorCode = Success;
  bool m_open = true;
  X11ErrorTrap* m_outer;
};

} // namespace platform
