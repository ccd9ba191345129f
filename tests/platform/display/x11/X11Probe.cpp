#include "X11Probe.h"

#include "platform/display/x11/X11Display.h"

namespace testing_x11 {

unsigned long windowOf(platform::Display& display, HWND surface) {
  return static_cast<platform::X11Display&>(display).windowOf(surface);
}

void settle(platform::Display& display) { static_cast<platform::X11Display&>(display).settle(); }

} // namespace testing_x11
