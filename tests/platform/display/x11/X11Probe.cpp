/*
 * Opens to the tests what the Display interface does not offer, and checks the backend's image
 * class against a real server. The first functions pass a call on to the concrete X11 display
 * behind the reference. checkImage works on a connection of its own: it draws a known pattern,
 * puts it in a window, reads the window back and collects any difference as text, so that the
 * calling test does the asserting.
 */
#include "X11Probe.h"

#include "platform/display/x11/X11Display.h"
#include "platform/display/x11/X11Image.h"

#include <X11/Xutil.h>

#include <cstdio>

namespace testing_x11 {

// The cast is unchecked, here and in the two functions below: the display must be one made by the
// X11 backend.
unsigned long windowOf(platform::Display& display, HWND surface) {
  return static_cast<platform::X11Display&>(display).windowOf(surface);
}

void settle(platform::Display& display) { static_cast<platform::X11Display&>(display).settle(); }

void limitTransfers(platform::Display& display, std::chrono::milliseconds limit) {
  static_cast<platform::X11Display&>(display).setTransferLimit(limit);
}

namespace {

// Each colour byte follows the position in its own way, so shifted rows or swapped axes show up as
// a mismatch. Pixel 2, 3 gives 14, 33 and 5, that is 0x0E2105.
std::uint32_t pattern(int x, int y) {
  return static_cast<std::uint32_t>(((x * 7) & 0xFF) << 16 | ((y * 11) & 0xFF) << 8 | ((x + y) & 0xFF));
}

// Compares the window's pixels with `expected` (x, y) -> colour; appends the first mismatch.
template <typename Expected>
void compare(Display* display, Window window, int width, int height, Expected expected, const char* stage,
             std::string& faults) {
  XSync(display, False);
  XImage* image =
      XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) {
    faults += std::string(stage) + ": no image read back; ";
    return;
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Only the 24 colour bits count; what the server returns above them is masked off.
      std::uint32_t seen = static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
      if (seen != expected(x, y)) {
        char text[128];
        std::snprintf(text, sizeof text, "%s: (%d, %d) is %06x, not %06x; ", stage, x, y, seen, expected(x, y));
        faults += text;
        // The image is freed on this early way out as well.
        XDestroyImage(image);
        return;
      }
    }
  }
  XDestroyImage(image);
}

} // namespace

ImageCheck checkImage(const std::string& name, bool useSharedMemory) {
  ImageCheck check;
  Display* display = XOpenDisplay(name.c_str());
  if (display == nullptr) {
    check.faults = "no display";
    return check;
  }
  // Large enough for both image sizes, 40 by 30 and 60 by 20, because XGetImage fails for a
  // rectangle that leaves the window.
  Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 60, 40, 0, 0, 0);
  XMapWindow(display, window);
  GC gc = XCreateGC(display, window, 0, nullptr);
  {
    // The image lives in an inner block so that it is destroyed before the connection it uses is
    // closed.
    platform::X11Image image(display, useSharedMemory, 40, 30, 0x000000);
    check.shared = image.isShared();
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 40; ++x) {
        image.row(y)[x] = pattern(x, y);
      }
    }
    // The rectangle reaches past the image on all sides, so put has to cut it to 40 by 30.
    image.put(window, gc, -5, -5, 100, 100);
    compare(display, window, 40, 30, pattern, "first put", check.faults);

    // Growing keeps what both sizes share; the new part gets the fill.
    image.resize(60, 20, 0xABCDEF);
    if (image.isShared() != check.shared) {
      check.faults += "the resized image changed its kind; ";
    }
    image.put(window, gc, 0, 0, 60, 20);
    // Columns 0 to 39 must still hold the pattern and columns 40 to 59 the fill; rows 20 to 29 are
    // gone.
    compare(
        display, window, 60, 20, [](int x, int y) { return x < 40 ? pattern(x, y) : 0xABCDEFu; }, "after resize",
        check.faults);
  }
  XFreeGC(display, gc);
  XCloseDisplay(display);
  return check;
}

} // namespace testing_x11
