// The choice of display, made once for the process.

#include "platform/api/User.h"
#include "platform/display/headless/HeadlessDisplay.h"
#include "platform/user/WindowManager.h"

BOOL PlatformChooseDisplay(BOOL batch) {
  return platform::WindowManager::instance().chooseDisplay(batch != FALSE) ? TRUE : FALSE;
}

BOOL PlatformIsHeadless() { return platform::WindowManager::instance().isHeadless() ? TRUE : FALSE; }

namespace platform {

// The manager supplies the sink when it calls the lambda, so the display is built already
// connected to it.
HeadlessDisplay& useHeadlessDisplay(const HeadlessOptions& options) {
  Display& display = WindowManager::instance().useDisplay(
      [&](DisplaySink& sink) { return std::make_unique<HeadlessDisplay>(sink, options); }, true);
  // Throws std::bad_cast if the manager's display is of another kind, so a caller never gets a
  // wrong reference.
  return dynamic_cast<HeadlessDisplay&>(display);
}

} // namespace platform
