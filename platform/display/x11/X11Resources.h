#pragma once
// The desktop's settings that X clients read from the resource database on the root window
// (RESOURCE_MANAGER, as `xrdb` sets it): for now the screen's resolution, Xft.dpi, which the
// desktop's toolkits size their fonts by. Read once, when the display is opened.

#include <X11/Xlib.h>

#include <string_view>

namespace platform {

class X11Resources {
public:
  // Xft.dpi of the display's resource database, rounded; 96 when it is missing or not a
  // resolution (below 48 or above 960 dots per inch).
  static int dotsPerInch(::Display* display);
  // The same for the text of a resource database.
  static int dotsPerInchOf(std::string_view database);
};

} // namespace platform
