#pragma once

#include "platform/api/Gdi.h"
#include "platform/gdi/GdiObject.h"

namespace platform {

// A cosmetic pen: PS_SOLID of a width (at least 1) or PS_NULL, which draws nothing.
class Pen : public GdiObject {
public:
  Pen(int style, int width, COLORREF colour)
      : GdiObject(OBJ_PEN), m_style(style), m_width(width < 1 ? 1 : width), m_colour(colour & 0xFFFFFF) {}

  int style() const { return m_style; }
  int width() const { return m_width; }
  COLORREF colour() const { return m_colour; }
  bool draws() const { return m_style != PS_NULL; }

private:
  int m_style;
  int m_width;
  COLORREF m_colour;
};

} // namespace platform
