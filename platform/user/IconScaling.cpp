/*
 * Resizes an icon by bilinear sampling: each target pixel is mapped back into the source and
 * blended from its four nearest pixels. The blend works on colours weighted by alpha, and the
 * weight is divided out again at the end.
 */
#include "platform/user/IconScaling.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace platform {

namespace {

// A pixel with its colour multiplied by its alpha, so that transparent neighbours add no colour.
std::array<double, 4> premultiplied(std::uint32_t pixel) {
  const double alpha = (pixel >> 24) / 255.0;
  return {alpha * ((pixel >> 16) & 0xFF), alpha * ((pixel >> 8) & 0xFF), alpha * (pixel & 0xFF), alpha * 255.0};
}

} // namespace

ResourceImage scaledIcon(const ResourceImage& icon, int width, int height) {
  ResourceImage scaled;
  // Any size that is not positive gives an empty image, which also keeps the divisions below from
  // dividing by zero.
  if (icon.width <= 0 || icon.height <= 0 || width <= 0 || height <= 0) {
    return scaled;
  }
  scaled.width = width;
  scaled.height = height;
  scaled.pixels.resize(static_cast<std::size_t>(width) * height);
  auto source = [&](int x, int y) {
    // Clamping repeats the border pixels for neighbours outside the icon.
    x = std::clamp(x, 0, icon.width - 1);
    y = std::clamp(y, 0, icon.height - 1);
    return premultiplied(icon.pixels[static_cast<std::size_t>(y) * icon.width + x]);
  };
  for (int y = 0; y < height; ++y) {
    // Maps pixel centres to each other. From 32 rows to 16, row 0 gives 0.5, an equal mix of rows
    // 0 and 1. From 16 to 32 it gives -0.25, which needs floor: y0 is -1 and fy 0.75.
    const double sy = (y + 0.5) * icon.height / height - 0.5;
    const int y0 = static_cast<int>(std::floor(sy));
    const double fy = sy - y0;
    for (int x = 0; x < width; ++x) {
      const double sx = (x + 0.5) * icon.width / width - 0.5;
      const int x0 = static_cast<int>(std::floor(sx));
      const double fx = sx - x0;
      std::array<double, 4> sum{};
      const auto a = source(x0, y0), b = source(x0 + 1, y0), c = source(x0, y0 + 1), d = source(x0 + 1, y0 + 1);
      for (int i = 0; i < 4; ++i) {
        sum[i] = (a[i] * (1 - fx) + b[i] * fx) * (1 - fy) + (c[i] * (1 - fx) + d[i] * fx) * fy;
      }
      const double alpha = sum[3];
      std::uint32_t pixel = 0;
      // An alpha this low would round to 0, and dividing by it could fail; the pixel stays fully
      // transparent.
      if (alpha > 0.5) {
        auto channel = [&](double value) {
          return static_cast<std::uint32_t>(std::clamp(std::lround(value * 255.0 / alpha), 0L, 255L));
        };
        pixel = static_cast<std::uint32_t>(std::lround(alpha)) << 24 | channel(sum[0]) << 16 | channel(sum[1]) << 8 |
                channel(sum[2]);
      }
      scaled.pixels[static_cast<std::size_t>(y) * width + x] = pixel;
    }
  }
  return scaled;
}

} // namespace platform
