#pragma once
// What tests ask the X11 display beyond the Display interface, without bringing Xlib's macros
// into the test sources.

#include "platform/display/Display.h"

namespace testing_x11 {

// The surface's X window id, 0 when there is none.
unsigned long windowOf(platform::Display& display, HWND surface);
// Returns once the server and the backend have handled everything asked so far.
void settle(platform::Display& display);

} // namespace testing_x11
