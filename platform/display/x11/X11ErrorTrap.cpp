#include "platform/display/x11/X11ErrorTrap.h"

#include "platform/display/x11/X11Diagnostics.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {

// The innermost open bracket of this thread. Only the backend thread of a connection reads from it,
// so the handler runs on the thread whose requests caused the error.
thread_local X11ErrorTrap* innermostTrap = nullptr;

} // namespace

void X11ErrorTrap::install() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    XSetErrorHandler(&X11ErrorTrap::handleError);
    // Connection loss is handled per connection (X11Connection); this handler only keeps Xlib
    // from printing its own text on top of ours.
    XSetIOErrorHandler([](::Display*) { return 0; });
  });
}

X11ErrorTrap::X11ErrorTrap(::Display* display)
    : m_display(display), m_firstSerial(NextRequest(display)), m_outer(innermostTrap) {
  innermostTrap = this;
}

X11ErrorTrap::~X11ErrorTrap() {
  if (m_open) {
    end();
  }
}

int X11ErrorTrap::end() {
  if (m_open) {
    XSync(m_display, False);
    m_open = false;
    innermostTrap = m_outer;
  }
  return m_errorCode;
}

int X11ErrorTrap::endAnswered() {
  if (m_open) {
    m_open = false;
    innermostTrap = m_outer;
  }
  return m_errorCode;
}

int X11ErrorTrap::handleError(::Display* display, XErrorEvent* error) {
  for (X11ErrorTrap* trap = innermostTrap; trap != nullptr; trap = trap->m_outer) {
    if (trap->m_display == display && error->serial >= trap->m_firstSerial) {
      if (trap->m_errorCode == Success) {
        trap->m_errorCode = error->error_code;
      }
      return 0;
    }
  }
  char text[128] = {};
  XGetErrorText(display, error->error_code, text, sizeof text);
  char line[256];
  std::snprintf(line, sizeof line, "X error: %s (request %d.%d, resource 0x%lx)", text, error->request_code,
                error->minor_code, error->resourceid);
  writeDiagnostic(line);
  return 0;
}

} // namespace platform
