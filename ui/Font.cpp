/*
 * Puts off measuring a GDI font until its name or height is asked for, then answers from the kept
 * values. Both getters go through measure, which works once, under the object's monitor.
 */
#include "ui/Font.h"

#include "lang/Allocator.h"
#include "lang/Synchronized.h"
#include "platform/api/Gdi.h"
#include "platform/api/User.h"

namespace tamsa {

Font::Font(HFONT handle, HWND window)
    : m_handle(handle), m_window(window), m_faceName(static_cast<char*>(Allocator::allocate(FACE_NAME_SIZE))),
      m_height(0) {
  m_faceName[0] = '\0';
}

const char* Font::getFaceName() {
  measure();
  return m_faceName;
}

int Font::getHeight() {
  measure();
  return m_height;
}

void Font::measure() {
  Synchronized guard(this);
  if (m_measured) {
    return;
  }
  // Set before measuring, so a failed attempt is not repeated: the height then stays 0.
  m_measured = true;
  HWND window = m_window;
  HDC context = GetDC(window);
  HGDIOBJ previous = SelectObject(context, m_handle);
  GetTextFaceA(context, FACE_NAME_SIZE, m_faceName);
  TEXTMETRICA metrics{};
  if (GetTextMetricsA(context, &metrics)) {
    m_height = metrics.tmHeight;
  }
  // The measuring context is borrowed: leave it with the font it had.
  if (previous != nullptr && previous != HGDI_ERROR) {
    SelectObject(context, previous);
  }
  ReleaseDC(window, context);
}

Font::~Font() {
  DeleteObject(m_handle);
  Allocator::release(m_faceName);
}

} // namespace tamsa
