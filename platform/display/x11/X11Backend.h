#pragma once
// The X11 display, for the program's list of displays (without the X headers). The program loads
// it as the module display-x11.so when it first tries the display, so that a run without a window
// never maps the X libraries; the module's entry, with the C name below, answers x11Backend().

#include "platform/display/DisplayBackend.h"

namespace platform {

const DisplayBackend& x11Backend();

// The module's file and the name of its entry.
inline constexpr const char* X11_MODULE_FILE = "display-x11.so";
inline constexpr const char* X11_MODULE_ENTRY = "platformX11Backend";
// The hidden first argument that starts the program as the clipboard keeper (X11ClipboardKeeper),
// and the module's entry that runs it.
inline constexpr const char* X11_KEEPER_MODE = "--x11-clipboard-keeper";
inline constexpr const char* X11_KEEPER_ENTRY = "platformX11ClipboardKeeper";

} // namespace platform

extern "C" const platform::DisplayBackend* platformX11Backend();
extern "C" int platformX11ClipboardKeeper(int argc, char** argv);
