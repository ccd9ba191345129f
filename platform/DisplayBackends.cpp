// The displays the program can use, in the order they are tried: X11 when the build has it, then
// the headless display, which always opens. Each backend describes itself in its own folder.

#include "platform/api/User.h"
#include "platform/display/headless/HeadlessDisplay.h"
#include "platform/user/WindowManager.h"
#ifdef PLATFORM_HAS_X11
#include "platform/display/x11/X11Backend.h"
#endif

#include <vector>

BOOL PlatformChooseDisplay(BOOL batch) {
  static const std::vector<const platform::DisplayBackend*> backends{
#ifdef PLATFORM_HAS_X11
      &platform::x11Backend(),
#endif
      &platform::headlessBackend(),
  };
  return platform::WindowManager::instance().chooseDisplay(backends, batch != FALSE) ? TRUE : FALSE;
}
