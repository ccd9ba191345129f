/*
 * Stores pixels in one contiguous block and clips single-pixel access and rectangle fills to its
 * bounds.
 */
#include "platform/gdi/PixelBuffer.h"

#include <algorithm>

namespace platform {

PixelBuffer::PixelBuffer(int width, int height, std::uint32_t fill) { resize(width, height, fill); }

std::uint32_t PixelBuffer::pixel(int x, int y) const { return contains(x, y) ? row(y)[x] : 0; }

void PixelBuffer::setPixel(int x, int y, std::uint32_t value) {
  if (contains(x, y)) {
    row(y)[x] = value;
  }
}

void PixelBuffer::resize(int width, int height, std::uint32_t fill) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  // An unchanged size keeps the contents and ignores `fill`.
  if (width == m_width && height == m_height) {
    return;
  }
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, fill);
  const int keptWidth = std::min(width, m_width);
  const int keptHeight = std::min(height, m_height);
  for (int y = 0; y < keptHeight; ++y) {
    // row(y) steps by the old m_width while the destination steps by the new width, so the members
    // may change only after this loop.
    std::copy_n(row(y), keptWidth, pixels.data() + static_cast<std::size_t>(y) * width);
  }
  m_pixels.swap(pixels);
  m_width = width;
  m_height = height;
}

void PixelBuffer::fill(std::uint32_t value) { std::fill(m_pixels.begin(), m_pixels.end(), value); }

void PixelBuffer::fillRect(int left, int top, int right, int bottom, std::uint32_t value) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, m_width);
  bottom = std::min(bottom, m_height);
  // A reversed range would send std::fill out of bounds; an empty vertical range just skips the
  // loop.
  if (left >= right) {
    return;
  }
  for (int y = top; y < bottom; ++y) {
    std::fill(row(y) + left, row(y) + right, value);
  }
}

} // namespace platform
