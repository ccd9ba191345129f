#pragma once
// One surface of the headless display: where it is, whether it shows, its title and icon, and a
// copy of the pixels it was last shown.

#include "platform/display/Display.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct HeadlessSurface {
  SurfaceSetup setup;
  bool visible = false;
  bool destroyed = false;
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels; // 0x00RRGGBB, width × height
  int iconWidth = 0;
  int iconHeight = 0;
  std::vector<std::uint32_t> icon; // 0xAARRGGBB
  int presentCount = 0;
  PointerShape pointer = PointerShape::Arrow;
  POINT inputSpot{0, 0};

  void place(const RECT& client) {
    setup.client = client;
    int newWidth = std::max<int>(0, client.right - client.left);
    int newHeight = std::max<int>(0, client.bottom - client.top);
    std::vector<std::uint32_t> resized(static_cast<std::size_t>(newWidth) * newHeight, 0);
    for (int y = 0; y < std::min(height, newHeight); ++y) {
      for (int x = 0; x < std::min(width, newWidth); ++x) {
        resized[static_cast<std::size_t>(y) * newWidth + x] = pixels[static_cast<std::size_t>(y) * width + x];
      }
    }
    pixels.swap(resized);
    width = newWidth;
    height = newHeight;
  }
};

} // namespace platform
