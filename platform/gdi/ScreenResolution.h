#pragma once
// The screen's resolution in dots per inch, as the display reports it once it is chosen (96 until
// then, and on a display that says nothing). Sizes the platform gives in pixels at 96 dpi (the stock
// GUI font, system metrics, the icons) are scaled by it. Any thread.

namespace platform {

constexpr int STANDARD_DOTS_PER_INCH = 96;

int screenDotsPerInch();
// Called by the window manager when it chooses the display; values below 1 mean 96.
void setScreenDotsPerInch(int dotsPerInch);
// `pixels` at 96 dpi, at the screen's resolution (rounded to the nearest pixel).
int scaledForScreen(int pixels);

} // namespace platform
