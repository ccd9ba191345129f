#pragma once
// Icons are drawn for a 96 dpi screen; on a screen of more dots the window manager hands the
// display a copy scaled by the same factor as the stock font, so that the icon keeps its size
// next to the text.

#include "platform/resources/ProgramResources.h"

namespace platform {

// The icon at `width` × `height`, sampled bilinearly with its alpha (0xAARRGGBB pixels).
ResourceImage scaledIcon(const ResourceImage& icon, int width, int height);

} // namespace platform
