#pragma once
// A device context: the drawing state (selected pen, brush, font and bitmap, colours, background
// mode, viewport origin, current position) and the drawing itself, onto a PixelBuffer. A window
// context draws into a buffer someone else owns, at an origin and inside a clip; a memory context
// draws into the bitmap selected into it. Used by one thread at a time.

#include "platform/api/Gdi.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Brush.h"
#include "platform/gdi/Font.h"
#include "platform/gdi/GdiObject.h"
#include "platform/gdi/Pen.h"
#include "platform/gdi/PixelBuffer.h"

#include <memory>
#include <string_view>

namespace platform {

class DeviceContext : public GdiObject {
public:
  // A window context over `buffer`.
  DeviceContext(PixelBuffer& buffer, POINT origin, const RECT& clip);
  // A memory context with `bitmap` selected (its handle is what SelectObject first gives back).
  DeviceContext(HGDIOBJ bitmapHandle, std::shared_ptr<Bitmap> bitmap);

  bool isMemory() const { return type() == OBJ_MEMDC; }
  void setClip(const RECT& clip) { m_clip = clip; }

  // Selection answers the handle that was selected before; HGDI_ERROR when `object` cannot go here.
  HGDIOBJ select(HGDIOBJ handle, const std::shared_ptr<GdiObject>& object);
  const Font* font() const { return m_font.get(); }

  COLORREF textColour() const { return m_textColour; }
  COLORREF backgroundColour() const { return m_backgroundColour; }
  int backgroundMode() const { return m_backgroundMode; }
  POINT viewport() const { return m_viewport; }
  POINT position() const { return m_position; }
  void setTextColour(COLORREF colour) { m_textColour = colour & 0xFFFFFF; }
  void setBackgroundColour(COLORREF colour) { m_backgroundColour = colour & 0xFFFFFF; }
  void setBackgroundMode(int mode) { m_backgroundMode = mode; }
  void setViewport(POINT origin) { m_viewport = origin; }
  void moveTo(POINT point) { m_position = point; }

  // All points below are logical.
  void lineTo(POINT end);
  void rectangle(RECT bounds);
  void ellipse(RECT bounds);
  void arc(RECT bounds, POINT start, POINT end);
  void fill(RECT rect, const Brush& brush);
  bool setPixel(POINT point, COLORREF colour);
  COLORREF pixel(POINT point) const;

  // Draws decoded text with its cell's top left at `origin`; `clip`, when given, limits the ink and
  // the opaque fill (logical). `opaqueRect` (logical) is filled with the background colour first.
  void text(POINT origin, std::u32string_view text, const RECT* clip, const RECT* opaqueRect, bool fillCell);

  // SRCCOPY from `source`, nearest pixel; sizes may be negative (mirroring).
  void stretchFrom(RECT target, const DeviceContext& source, RECT sourceRect);

private:
  struct Box {
    int left;
    int top;
    int right;
    int bottom;
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  };

  PixelBuffer& buffer() const { return *m_buffer; }
  // The part of the buffer drawing may touch, in buffer pixels.
  Box bufferClip() const;
  // A logical rectangle in buffer pixels, cut to the clip.
  Box toBuffer(RECT rect) const;
  int bufferX(int x) const { return x + m_viewport.x + m_origin.x; }
  int bufferY(int y) const { return y + m_viewport.y + m_origin.y; }
  void plotPen(const Box& clip, int x, int y, std::uint32_t value, int width);
  void fillBox(const Box& box, std::uint32_t value);

  PixelBuffer* m_buffer;
  POINT m_origin;
  RECT m_clip;
  HGDIOBJ m_penHandle = nullptr;
  std::shared_ptr<Pen> m_pen;
  HGDIOBJ m_brushHandle = nullptr;
  std::shared_ptr<Brush> m_brush;
  HGDIOBJ m_fontHandle = nullptr;
  std::shared_ptr<Font> m_font;
  HGDIOBJ m_bitmapHandle = nullptr;
  std::shared_ptr<Bitmap> m_bitmap;
  COLORREF m_textColour = 0;
  COLORREF m_backgroundColour = RGB(255, 255, 255);
  int m_backgroundMode = OPAQUE;
  POINT m_viewport{0, 0};
  POINT m_position{0, 0};
};

} // namespace platform
