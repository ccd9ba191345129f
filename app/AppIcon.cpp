/*
 * Draws a round icon from plain geometry and hands its pixels to the platform. Every size asks the
 * same function for the colour of a point, always in the coordinates of the 32-pixel picture, so
 * the shapes are defined once. The registered icon has that native size and so takes the path
 * without smoothing.
 */
#include "app/AppIcon.h"

#include "platform/api/User.h"

#include <cmath>

namespace zarnok {

namespace {

constexpr DWORD BACKGROUND = 0xFF1F5FA8;
constexpr DWORD MAST = 0xFFFFFFFF;
constexpr DWORD ARC = 0xFFFFD24A;
constexpr int SAMPLES = 4;

} // namespace

DWORD AppIcon::colourAt(double x, double y) {
  const double centre = (SIZE - 1) / 2.0;
  double dx = x - centre;
  double dy = y - centre;
  // The centre is 15.5 and the radius 16, so the corner (0, 0), about 21.9 away, is transparent.
  if (std::sqrt(dx * dx + dy * dy) > SIZE / 2.0) {
    return 0;
  }
  // The mast: a thin upright from the middle down, with a round head.
  double headX = x - centre;
  double headY = y - 12.0;
  // At native size the mast covers columns 15 and 16: column 14 lies exactly 1.5 from the centre
  // and is left out.
  if ((std::fabs(dx) < 1.5 && y >= 12 && y <= 26) || headX * headX + headY * headY <= 6.0) {
    return MAST;
  }
  // Two arcs above the head, on both sides.
  double arcDistance = std::sqrt(headX * headX + headY * headY);
  bool upper = headY < 2.0 && std::fabs(headX) > 2.0;
  if (upper && (std::fabs(arcDistance - 6.5) < 1.0 || std::fabs(arcDistance - 10.5) < 1.0)) {
    return ARC;
  }
  return BACKGROUND;
}

std::vector<DWORD> AppIcon::pixels(int size) {
  std::vector<DWORD> image(static_cast<std::size_t>(size) * size, 0);
  if (size == SIZE) {
    for (int y = 0; y < SIZE; ++y) {
      for (int x = 0; x < SIZE; ++x) {
        image[y * SIZE + x] = colourAt(x, y);
      }
    }
    return image;
  }
  const double scale = static_cast<double>(SIZE) / size;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Sums of the premultiplied channels, so that a transparent sample adds no colour.
      double alpha = 0, red = 0, green = 0, blue = 0;
      for (int j = 0; j < SAMPLES; ++j) {
        for (int i = 0; i < SAMPLES; ++i) {
          // Sample centres, moved by half a pixel to fit colourAt. At size 16, pixel 0 samples
          // from -0.25 to 1.25, which spans native pixels 0 and 1.
          DWORD colour = colourAt((x + (i + 0.5) / SAMPLES) * scale - 0.5, (y + (j + 0.5) / SAMPLES) * scale - 0.5);
          double a = (colour >> 24) / 255.0;
          alpha += a;
          red += a * ((colour >> 16) & 0xFF);
          green += a * ((colour >> 8) & 0xFF);
          blue += a * (colour & 0xFF);
        }
      }
      // Wholly outside the disc: the pixel keeps its initial 0, and the division by alpha below is
      // avoided.
      if (alpha == 0) {
        continue;
      }
      auto channel = [alpha](double sum) { return static_cast<DWORD>(std::lround(sum / alpha)); };
      // Opacity is averaged over all 16 samples, colour only over the opaque ones: 8 samples
      // inside the disc give alpha 128 with undimmed colour.
      auto a = static_cast<DWORD>(std::lround(alpha * 255.0 / (SAMPLES * SAMPLES)));
      image[y * size + x] = a << 24 | channel(red) << 16 | channel(green) << 8 | channel(blue);
    }
  }
  return image;
}

bool AppIcon::registerResource() {
  std::vector<DWORD> image = pixels();
  return PlatformRegisterIcon(RESOURCE_ID, SIZE, SIZE, image.data()) != FALSE;
}

} // namespace zarnok
