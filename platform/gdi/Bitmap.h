#pragma once

#include "platform/gdi/GdiObject.h"
#include "platform/gdi/PixelBuffer.h"
#include "platform/api/Gdi.h"

namespace platform {

// A memory bitmap: its own pixel buffer, drawn on through a memory context it is selected into.
class Bitmap : public GdiObject {
public:
  Bitmap(int width, int height) : GdiObject(OBJ_BITMAP), m_pixels(width, height) {}

  PixelBuffer& pixels() { return m_pixels; }
  const PixelBuffer& pixels() const { return m_pixels; }

private:
  PixelBuffer m_pixels;
};

} // namespace platform
