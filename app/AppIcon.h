#pragma once
// The program's icon, resource 101: a 32 x 32 picture of a signal mast sending two arcs, drawn
// from a few shapes so that no image file needs to ship with the program. The same shapes give the
// installed icon theme's pictures at other sizes.

#include "platform/api/Types.h"

#include <vector>

namespace zarnok {

class AppIcon {
public:
  static constexpr WORD RESOURCE_ID = 101;
  static constexpr int SIZE = 32;

  // size x size pixels, 0xAARRGGBB (not premultiplied), row after row from the top. At SIZE each
  // pixel is the shape under its centre; at any other size the shapes are scaled and each pixel is
  // the mean of 4 x 4 samples, so edges are smooth.
  static std::vector<DWORD> pixels(int size = SIZE);
  // Registers the icon with the platform under RESOURCE_ID; false when the platform refuses it.
  static bool registerResource();

private:
  // The colour at a point given in the 32-pixel picture's coordinates (pixel centres at whole
  // numbers); 0 outside the disc.
  static DWORD colourAt(double x, double y);
};

} // namespace zarnok
