#pragma once
// A GDI font together with the face name and cell height it has on a window's device context.
// The process-wide defaultFont (ui/Toolkit.h) is the one every component is given.

#include "lang/Object.h"
#include "platform/api/Types.h"

namespace tamsa {

class Font : public Object {
public:
  // Takes ownership of the handle and measures the font on a device context of the window.
  Font(HFONT handle, HWND window);
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  ~Font() override;

  HFONT getHandle() const { return m_handle; }
  // The typeface name, zero-terminated, at most 127 bytes.
  const char* getFaceName() const { return m_faceName; }
  // The cell height in pixels (ascent plus descent).
  int getHeight() const { return m_height; }

  static constexpr int FACE_NAME_SIZE = 128;

private:
  HFONT m_handle;
  char* m_faceName;
  int m_height;
};

} // namespace tamsa
