// The program was built without X11: there is never an X display to open.

#include "platform/display/Display.h"

namespace platform {

std::unique_ptr<Display> makeX11Display(DisplaySink&, std::string& whyNot) {
  whyNot = "built without X11";
  return nullptr;
}

} // namespace platform
