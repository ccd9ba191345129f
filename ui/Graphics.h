#pragma once
// The toolkit's drawing context, handed to Component::paint for one WM_PAINT. Lines, outlines,
// fills and text share the colour of the last setColor. Used only on the window thread, by the
// component that received it; never kept past paint.

#include "lang/Object.h"
#include "platform/api/Types.h"

namespace tamsa {

class Color;
class Font;
class FontMetrics;
class Image;
class Rectangle;

class Graphics : public Object {
public:
  ~Graphics() override = default;

  virtual void setColor(Color* color) = 0;
  virtual void setBackground(Color* color) = 0;
  virtual COLORREF getPixel(int x, int y) = 0;
  virtual int setPixel(int x, int y, Color* color) = 0;
  virtual int setPixel(int x, int y, COLORREF value) = 0;
  // The end point itself is not drawn.
  virtual int drawLine(int x1, int y1, int x2, int y2) = 0;
  virtual int drawChars(const char* text, int offset, int count, int x, int y) = 0;
  virtual int drawString(const char* text, int x, int y) = 0;
  virtual int fillRect(int x, int y, int width, int height) = 0;
  virtual int drawRect(int x, int y, int width, int height) = 0;
  virtual int fillOval(int x, int y, int width, int height) = 0;
  virtual int drawOval(int x, int y, int width, int height) = 0;
  virtual int drawImage(Image* image, int dx1, int dy1, int dx2, int dy2, int sx1, int sy1, int sx2, int sy2) = 0;
  virtual int drawImage(Image* image, int x, int y, int width, int height) = 0;
  virtual int drawImage(Image* image, int x, int y) = 0;
  virtual int drawBitmap(HBITMAP bitmap, int x, int y) = 0;
  virtual int drawBitmapResource(int resourceId, int x, int y, HWND window) = 0;
  // Answers the font it replaced.
  virtual HGDIOBJ setFont(Font* font) = 0;
  virtual Rectangle* getClipRect() = 0;
  // Made on the first call and kept; later calls answer the same object.
  virtual FontMetrics* getFontMetrics() = 0;
  virtual HDC getHDC() = 0;
  // Moves the origin by (dx, dy); successive calls add up.
  virtual int translate(int dx, int dy) = 0;
};

} // namespace tamsa
