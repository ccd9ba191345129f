#pragma once
// What tests ask the X11 display beyond the Display interface, without bringing Xlib's macros
// into the test sources.

#include "platform/display/Display.h"

#include <chrono>
#include <string>

namespace testing_x11 {

// The surface's X window id, 0 when there is none.
unsigned long windowOf(platform::Display& display, HWND surface);
// Returns once the server and the backend have handled everything asked so far.
void settle(platform::Display& display);
// How long each INCR transfer started from now on may take.
void limitTransfers(platform::Display& display, std::chrono::milliseconds limit);

// Draws a pattern into an X11Image on a window of its own connection, puts it, reads it back from
// the server, then grows the image and does the same. Answers what went wrong ("" when nothing).
struct ImageCheck {
  bool shared = false; // the image used MIT-SHM
  std::string faults;
};
ImageCheck checkImage(const std::string& display, bool useSharedMemory);

} // namespace testing_x11
