// The X11 display in the program's list of displays: it opens when $DISPLAY names a server that
// answers.

#include "platform/display/x11/X11Backend.h"
#include "platform/display/x11/X11ClipboardKeeper.h"
#include "platform/display/x11/X11Display.h"

namespace platform {

const DisplayBackend& x11Backend() {
  static const DisplayBackend backend{"X", false, &makeX11Display};
  return backend;
}

} // namespace platform

extern "C" __attribute__((visibility("default"))) const platform::DisplayBackend* platformX11Backend() {
  return &platform::x11Backend();
}

extern "C" __attribute__((visibility("default"))) int platformX11ClipboardKeeper(int argc, char** argv) {
  return platform::X11ClipboardKeeper::run(argc, argv);
}
