/*
 * Draws through a GDI device context, keeping pen, brush and text colour in step so that one
 * setColor serves lines, fills and text. The constructor remembers the objects it replaces and the
 * destructor puts them back, so the context must outlive this object. Bitmaps and images are
 * copied by way of a temporary memory context.
 */
#include "ui/GdiGraphics.h"

#include <cstring>

#include "platform/api/Gdi.h"
#include "platform/api/User.h"
#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/FontMetrics.h"
#include "ui/Image.h"
#include "ui/Rectangle.h"
#include "ui/Toolkit.h"

namespace tamsa {

namespace {
constexpr COLORREF black = 0;
// How many bytes of a BITMAP record hold its type, size, row width, planes and depth.
constexpr int bitmapHeaderSize = 24;
} // namespace

GdiGraphics::GdiGraphics(HDC context, Rectangle* clip)
    : m_context(context), m_window(nullptr), m_releaseOnClose(false), m_deleteOnClose(false), m_previousFont(nullptr),
      m_previousPen(nullptr), m_previousBrush(nullptr), m_originX(0), m_originY(0), m_fontMetrics(nullptr),
      m_clip(clip) {
  // SelectObject answers the object it replaces, here the context's own pen, which the destructor
  // needs.
  m_previousPen = SelectObject(context, CreatePen(PS_SOLID, 1, black));
  m_previousBrush = SelectObject(context, CreateSolidBrush(black));
  SetTextColor(context, black);
  // In transparent mode text leaves the pixels around its glyphs alone instead of filling them
  // with the background colour.
  SetBkMode(context, TRANSPARENT);
  m_previousFont = SelectObject(context, defaultFont->getHandle());
}

GdiGraphics::~GdiGraphics() {
  delete m_fontMetrics;
  if (m_previousFont != nullptr) {
    SelectObject(m_context, m_previousFont);
  }
  // Putting the old pen back answers the current one, made here or by setColor. It has to leave
  // the context before it can be deleted.
  DeleteObject(SelectObject(m_context, m_previousPen));
  DeleteObject(SelectObject(m_context, m_previousBrush));
  if (m_releaseOnClose) {
    ReleaseDC(m_window, m_context);
  }
  if (m_deleteOnClose) {
    DeleteDC(m_context);
  }
}

void GdiGraphics::setColor(Color* color) {
  const COLORREF value = color->getValue();
  // The pen swapped out is one this class made, so it can be deleted at once; the context's
  // original stays in m_previousPen.
  DeleteObject(SelectObject(m_context, CreatePen(PS_SOLID, 1, value)));
  DeleteObject(SelectObject(m_context, CreateSolidBrush(value)));
  SetTextColor(m_context, value);
}

void GdiGraphics::setBackground(Color* color) { SetBkColor(m_context, color->getValue()); }

COLORREF GdiGraphics::getPixel(int x, int y) { return GetPixel(m_context, x, y); }

int GdiGraphics::setPixel(int x, int y, Color* color) { return SetPixelV(m_context, x, y, color->getValue()); }

int GdiGraphics::setPixel(int x, int y, COLORREF value) { return SetPixelV(m_context, x, y, value); }

int GdiGraphics::drawLine(int x1, int y1, int x2, int y2) {
  MoveToEx(m_context, x1, y1, nullptr);
  return LineTo(m_context, x2, y2);
}

// offset and count are in bytes, so a range must not split a double-byte character.
int GdiGraphics::drawChars(const char* text, int offset, int count, int x, int y) {
  return TextOutA(m_context, x, y, text + offset, count);
}

int GdiGraphics::drawString(const char* text, int x, int y) {
  return TextOutA(m_context, x, y, text, static_cast<int>(std::strlen(text)));
}

// Pen and brush share one colour, so border and inside look the same. GDI leaves out the right and
// bottom edges: x 10 and width 5 cover columns 10 to 14.
int GdiGraphics::fillRect(int x, int y, int width, int height) {
  return ::Rectangle(m_context, x, y, x + width, y + height);
}

// The right side lies in column x + width: x 10 and width 5 span columns 10 to 15, one more than
// fillRect. Only the last line's result is answered.
int GdiGraphics::drawRect(int x, int y, int width, int height) {
  drawLine(x, y, x + width, y);
  drawLine(x, y, x, y + height);
  drawLine(x, y + height, x + width, y + height);
  return drawLine(x + width, y, x + width, y + height);
}

int GdiGraphics::fillOval(int x, int y, int width, int height) {
  return Ellipse(m_context, x, y, x + width, y + height);
}

int GdiGraphics::drawOval(int x, int y, int width, int height) {
  // Equal start and end points make Arc draw the whole ellipse, as an outline without a fill.
  return Arc(m_context, x, y, x + width, y + height, 0, 0, 0, 0);
}

int GdiGraphics::drawImage(Image* image, int dx1, int dy1, int dx2, int dy2, int sx1, int sy1, int sx2, int sy2) {
  // Corners become extents: dx1 10 and dx2 30 give a width of 20. Reversing the corners on one
  // side only makes the extent negative there, and StretchBlt mirrors the picture.
  return stretchBitmap(image->getBitmap(), dx1, dy1, dx2 - dx1, dy2 - dy1, sx1, sy1, sx2 - sx1, sy2 - sy1);
}

int GdiGraphics::drawImage(Image* image, int x, int y, int width, int height) {
  return stretchBitmap(image->getBitmap(), x, y, width, height, 0, 0, image->getWidth(), image->getHeight());
}

int GdiGraphics::drawImage(Image* image, int x, int y) {
  return copyBitmap(image->getBitmap(), x, y, image->getWidth(), image->getHeight());
}

int GdiGraphics::drawBitmap(HBITMAP bitmap, int x, int y) {
  // The record starts zeroed, so if GetObjectA fails the size is 0 by 0 and nothing is copied.
  BITMAP record{};
  GetObjectA(bitmap, bitmapHeaderSize, &record);
  return copyBitmap(bitmap, x, y, record.bmWidth, record.bmHeight);
}

int GdiGraphics::drawBitmapResource(int resourceId, int x, int y, HWND window) {
  // The resource is looked up in the module that the window was created for.
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongA(window, GWL_HINSTANCE));
  HBITMAP bitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(static_cast<WORD>(resourceId & 0xFFFF)));
  const int result = drawBitmap(bitmap, x, y);
  DeleteObject(bitmap);
  return result;
}

// The Font stays the caller's and must live while it is selected. The destructor restores the font
// from before construction, however often this is called.
HGDIOBJ GdiGraphics::setFont(Font* font) { return SelectObject(m_context, font->getHandle()); }

Rectangle* GdiGraphics::getClipRect() { return m_clip; }

FontMetrics* GdiGraphics::getFontMetrics() {
  if (m_fontMetrics == nullptr) {
    m_fontMetrics = new FontMetrics(m_context);
  }
  return m_fontMetrics;
}

HDC GdiGraphics::getHDC() { return m_context; }

int GdiGraphics::translate(int dx, int dy) {
  // SetViewportOrgEx takes an absolute origin, so the sums are kept here: translate(10, 0) and
  // then translate(5, 3) put it at (15, 3).
  m_originX += dx;
  m_originY += dy;
  return SetViewportOrgEx(m_context, m_originX, m_originY, nullptr);
}

int GdiGraphics::stretchBitmap(HBITMAP bitmap, int x, int y, int width, int height, int sourceX, int sourceY,
                               int sourceWidth, int sourceHeight) {
  HDC memory = CreateCompatibleDC(m_context);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  const int result =
      StretchBlt(m_context, x, y, width, height, memory, sourceX, sourceY, sourceWidth, sourceHeight, SRCCOPY);
  // A bitmap can be selected into only one context at a time, so it is freed from this one before
  // the context goes.
  SelectObject(memory, previous);
  DeleteDC(memory);
  return result;
}

int GdiGraphics::copyBitmap(HBITMAP bitmap, int x, int y, int width, int height) {
  HDC memory = CreateCompatibleDC(m_context);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  const int result = BitBlt(m_context, x, y, width, height, memory, 0, 0, SRCCOPY);
  SelectObject(memory, previous);
  DeleteDC(memory);
  return result;
}

} // namespace tamsa
