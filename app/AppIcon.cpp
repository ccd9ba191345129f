#include "app/AppIcon.h"

#include "platform/api/User.h"

#include <cmath>

namespace zarnok {

namespace {

constexpr DWORD BACKGROUND = 0xFF1F5FA8;
constexpr DWORD MAST = 0xFFFFFFFF;
constexpr DWORD ARC = 0xFFFFD24A;

} // namespace

std::vector<DWORD> AppIcon::pixels() {
  std::vector<DWORD> image(SIZE * SIZE, 0);
  const double centre = (SIZE - 1) / 2.0;
  for (int y = 0; y < SIZE; ++y) {
    for (int x = 0; x < SIZE; ++x) {
      double dx = x - centre;
      double dy = y - centre;
      double distance = std::sqrt(dx * dx + dy * dy);
      DWORD& pixel = image[y * SIZE + x];
      if (distance > SIZE / 2.0) {
        continue;
      }
      pixel = BACKGROUND;
      // The mast: a thin upright from the middle down, with a round head.
      double headX = x - centre;
      double headY = y - 12.0;
      if ((std::fabs(dx) < 1.5 && y >= 12 && y <= 26) || headX * headX + headY * headY <= 6.0) {
        pixel = MAST;
        continue;
      }
      // Two arcs above the head, on both sides.
      double arcDistance = std::sqrt(headX * headX + headY * headY);
      bool upper = headY < 2.0 && std::fabs(headX) > 2.0;
      if (upper && (std::fabs(arcDistance - 6.5) < 1.0 || std::fabs(arcDistance - 10.5) < 1.0)) {
        pixel = ARC;
      }
    }
  }
  return image;
}

bool AppIcon::registerResource() {
  std::vector<DWORD> image = pixels();
  return PlatformRegisterIcon(RESOURCE_ID, SIZE, SIZE, image.data()) != FALSE;
}

} // namespace zarnok
