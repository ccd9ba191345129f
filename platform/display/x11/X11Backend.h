#pragma once
// The X11 display, for the program's list of displays (without the X headers).

#include "platform/display/DisplayBackend.h"

namespace platform {

const DisplayBackend& x11Backend();

} // namespace platform
