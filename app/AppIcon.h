#pragma once
// The program's icon, resource 101: a 32 x 32 picture of a signal mast sending two arcs, drawn
// from a few shapes so that no image file needs to ship with the program.

#include "platform/api/Types.h"

#include <vector>

namespace zarnok {

class AppIcon {
public:
  static constexpr WORD RESOURCE_ID = 101;
  static constexpr int SIZE = 32;

  // SIZE x SIZE pixels, 0xAARRGGBB, row after row from the top.
  static std::vector<DWORD> pixels();
  // Registers the icon with the platform under RESOURCE_ID; false when the platform refuses it.
  static bool registerResource();
};

} // namespace zarnok
