#pragma once
// The Graphics of a GDI device context. Made over a paint context, it leaves the context as it
// found it: the pen, brush and font it selects are swapped back out by the destructor, and the pen
// and brush it created are deleted.

#include "ui/Graphics.h"

namespace tamsa {

class GdiGraphics : public Graphics {
public:
  // The clip belongs to the maker, who releases it after the Graphics.
  GdiGraphics(HDC context, Rectangle* clip);
  GdiGraphics(const GdiGraphics&) = delete;
  GdiGraphics& operator=(const GdiGraphics&) = delete;
  ~GdiGraphics() override;

  void setColor(Color* color) override;
  void setBackground(Color* color) override;
  COLORREF getPixel(int x, int y) override;
  int setPixel(int x, int y, Color* color) override;
  int setPixel(int x, int y, COLORREF value) override;
  int drawLine(int x1, int y1, int x2, int y2) override;
  int drawChars(const char* text, int offset, int count, int x, int y) override;
  int drawString(const char* text, int x, int y) override;
  int fillRect(int x, int y, int width, int height) override;
  int drawRect(int x, int y, int width, int height) override;
  int fillOval(int x, int y, int width, int height) override;
  int drawOval(int x, int y, int width, int height) override;
  int drawImage(Image* image, int dx1, int dy1, int dx2, int dy2, int sx1, int sy1, int sx2, int sy2) override;
  int drawImage(Image* image, int x, int y, int width, int height) override;
  int drawImage(Image* image, int x, int y) override;
  int drawBitmap(HBITMAP bitmap, int x, int y) override;
  int drawBitmapResource(int resourceId, int x, int y, HWND window) override;
  HGDIOBJ setFont(Font* font) override;
  Rectangle* getClipRect() override;
  FontMetrics* getFontMetrics() override;
  HDC getHDC() override;
  int translate(int dx, int dy) override;

private:
  int stretchBitmap(HBITMAP bitmap, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                    int sourceHeight);
  int copyBitmap(HBITMAP bitmap, int x, int y, int width, int height);

  HDC m_context;
  HWND m_window;
  bool m_releaseOnClose;
  bool m_deleteOnClose;
  HGDIOBJ m_previousFont;
  HGDIOBJ m_previousPen;
  HGDIOBJ m_previousBrush;
  int m_originX;
  int m_originY;
  FontMetrics* m_fontMetrics;
  Rectangle* m_clip;
};

} // namespace tamsa
