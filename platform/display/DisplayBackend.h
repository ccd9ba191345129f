#pragma once
// One kind of display the program can use, as the list the `platform` target wires offers it to
// the window manager: each backend's folder has a small file that describes it.

#include "platform/display/Display.h"

#include <memory>
#include <string>

namespace platform {

struct DisplayBackend {
  const char* name; // as the diagnostics call it: "X"
  bool headless;    // shows nothing to anyone; a batch run takes only such a display
  // The display, or null with the reason in whyNot when it cannot be opened here.
  std::unique_ptr<Display> (*open)(DisplaySink& sink, std::string& whyNot);
};

} // namespace platform
