#pragma once
// The base of every drawing object a handle can name: pens, brushes, fonts, bitmaps and device
// contexts. Objects are held by shared pointers, so a context keeps what it has selected alive even
// after the object's handle has been deleted.

#include "platform/api/Types.h"

namespace platform {

class GdiObject {
public:
  explicit GdiObject(DWORD type) : m_type(type) {}
  virtual ~GdiObject() = default;
  GdiObject(const GdiObject&) = delete;
  GdiObject& operator=(const GdiObject&) = delete;

  // OBJ_PEN, OBJ_BRUSH, OBJ_FONT, OBJ_BITMAP, OBJ_DC or OBJ_MEMDC.
  DWORD type() const { return m_type; }

private:
  DWORD m_type;
};

// The pixel value of a colour: COLORREF keeps red in the low byte, the buffers keep it in the third.
constexpr std::uint32_t pixelOf(COLORREF colour) {
  return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

constexpr COLORREF colourOf(std::uint32_t pixel) {
  return ((pixel & 0xFF) << 16) | (pixel & 0xFF00) | ((pixel >> 16) & 0xFF);
}

} // namespace platform
