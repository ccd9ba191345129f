#pragma once
// A 32-bit pixel surface: width × height pixels of 0x00RRGGBB, one row after another, top row
// first, no padding between rows. Window backing stores (owned by the window manager) and memory
// bitmaps are PixelBuffers; device contexts draw into them and the display backends copy damaged
// parts of them to the screen. A PixelBuffer is not locked: the thread that owns the window or the
// bitmap draws into it, and others read it only when that thread lets them.

#include <cstdint>
#include <vector>

namespace platform {

class PixelBuffer {
public:
  PixelBuffer() = default;
  // New pixels are black, as a freshly made bitmap is.
  PixelBuffer(int width, int height, std::uint32_t fill = 0);

  int width() const { return m_width; }
  int height() const { return m_height; }
  bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

  std::uint32_t* data() { return m_pixels.data(); }
  const std::uint32_t* data() const { return m_pixels.data(); }
  std::uint32_t* row(int y) { return m_pixels.data() + static_cast<std::size_t>(y) * m_width; }
  const std::uint32_t* row(int y) const { return m_pixels.data() + static_cast<std::size_t>(y) * m_width; }

  // Both answer 0 / do nothing outside the buffer.
  std::uint32_t pixel(int x, int y) const;
  void setPixel(int x, int y, std::uint32_t value);

  // Keeps the part that old and new size share (anchored top left); new pixels get `fill`.
  // Negative sizes count as 0.
  void resize(int width, int height, std::uint32_t fill = 0);
  void fill(std::uint32_t value);
  // Fills [left, right) × [top, bottom), cut to the buffer.
  void fillRect(int left, int top, int right, int bottom, std::uint32_t value);

private:
  int m_width = 0;
  int m_height = 0;
  std::vector<std::uint32_t> m_pixels;
};

} // namespace platform
