/*
 * Parses the resource string Xlib holds for the display into a temporary Xrm database and takes
 * one number from it, with a fixed default when any step fails.
 */
#include "platform/display/x11/X11Resources.h"

#include <X11/Xresource.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace platform {

namespace {

constexpr int STANDARD = 96;

} // namespace

int X11Resources::dotsPerInch(::Display* display) {
  const char* database = XResourceManagerString(display);
  return database ? dotsPerInchOf(database) : STANDARD;
}

int X11Resources::dotsPerInchOf(std::string_view text) {
  static const bool initialised = (XrmInitialize(), true);
  (void)initialised;
  // XrmGetStringDatabase needs a terminated string, which a string_view does not promise.
  std::string const copy(text);
  XrmDatabase database = XrmGetStringDatabase(copy.c_str());
  if (!database) {
    return STANDARD;
  }
  char* type = nullptr;
  XrmValue value{};
  int result = STANDARD;
  if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) == True && value.addr) {
    // The size counts the terminating NUL, dropped here.
    std::string const field(value.addr, value.size > 0 ? value.size - 1 : 0);
    char* end = nullptr;
    const double dpi = std::strtod(field.c_str(), &end);
    // Text without a leading number leaves end at the start; "143.6" gives 144.
    if (end != field.c_str() && std::isfinite(dpi) && dpi >= 48 && dpi <= 960) {
      result = static_cast<int>(std::lround(dpi));
    }
  }
  // value.addr points into the database, so this comes last.
  XrmDestroyDatabase(database);
  return result;
}

} // namespace platform
