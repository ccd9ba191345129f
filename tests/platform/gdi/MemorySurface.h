#pragma once
// A memory context over a fresh bitmap, painted white, for tests that check single pixels.

#include "platform/api/Gdi.h"

class MemorySurface {
public:
  MemorySurface(int width, int height) : m_width(width), m_height(height) {
    m_context = CreateCompatibleDC(nullptr);
    m_bitmap = CreateCompatibleBitmap(m_context, width, height);
    m_previous = SelectObject(m_context, m_bitmap);
    RECT all{0, 0, width, height};
    FillRect(m_context, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~MemorySurface() {
    SelectObject(m_context, m_previous);
    DeleteDC(m_context);
    DeleteObject(m_bitmap);
  }
  MemorySurface(const MemorySurface&) = delete;
  MemorySurface& operator=(const MemorySurface&) = delete;

  HDC dc() const { return m_context; }
  HBITMAP bitmap() const { return m_bitmap; }
  COLORREF at(int x, int y) const { return GetPixel(m_context, x, y); }
  int width() const { return m_width; }
  int height() const { return m_height; }

  // True when every pixel outside [left, right) × [top, bottom) is still white.
  bool untouchedOutside(int left, int top, int right, int bottom) const {
    for (int y = 0; y < m_height; ++y) {
      for (int x = 0; x < m_width; ++x) {
        if ((x < left || x >= right || y < top || y >= bottom) && at(x, y) != RGB(255, 255, 255)) {
          return false;
        }
      }
    }
    return true;
  }

private:
  int m_width;
  int m_height;
  HDC m_context;
  HBITMAP m_bitmap;
  HGDIOBJ m_previous;
};
