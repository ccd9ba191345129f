// The screen's resolution as the desktop's resource database gives it (what `xrdb -merge` puts on
// the root window), read the way the desktop's toolkits read Xft.dpi.

// GoogleTest goes first: Xlib's macros (None) would break its headers.
#include <gtest/gtest.h>

#include "platform/display/x11/X11Resources.h"

namespace {

TEST(X11Resources, XftDpiOfTheResourceDatabase) {
  struct Case {
    const char* database;
    int dotsPerInch;
  };
  const Case cases[] = {
      {"Xft.dpi:\t192\n", 192},   {"Xft.antialias:\t1\nXft.dpi:\t144.4\nXft.hinting:\t1\n", 144},
      {"Xft.dpi: 120.5\n", 121},  {"*dpi: 120\n", 120}, // a looser binding applies too, as in every X client
      {"Xft.antialias: 1\n", 96}, {"", 96},
      {"Xft.dpi: large\n", 96},   {"Xft.dpi: 0\n", 96},
      {"Xft.dpi: -192\n", 96},    {"Xft.dpi: 100000\n", 96},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::X11Resources::dotsPerInchOf(c.database), c.dotsPerInch) << c.database;
  }
}

} // namespace
