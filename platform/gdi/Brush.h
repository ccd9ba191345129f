#pragma once

#include "platform/api/Gdi.h"
#include "platform/gdi/GdiObject.h"

namespace platform {

// A solid brush, or the null brush, which fills nothing.
class Brush : public GdiObject {
public:
  Brush(UINT style, COLORREF colour) : GdiObject(OBJ_BRUSH), m_style(style), m_colour(colour & 0xFFFFFF) {}

  UINT style() const { return m_style; }
  COLORREF colour() const { return m_colour; }
  bool fills() const { return m_style != BS_NULL; }

private:
  UINT m_style;
  COLORREF m_colour;
};

} // namespace platform
