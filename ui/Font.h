#pragma once
// A GDI font together with the face name and cell height it has on a window's device context.
// The process-wide defaultFont (ui/Toolkit.h) is the one every component is given.

#include "lang/Object.h"
#include "platform/api/Types.h"

namespace tamsa {

class Font : public Object {
public:
  // Takes ownership of the handle. The font is measured on a device context of the window when its
  // face name or height is first asked for, so that a program that never asks (a batch run) never
  // loads a typeface.
  Font(HFONT handle, HWND window);
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  ~Font() override;

  HFONT getHandle() const { return m_handle; }
  // The typeface name, zero-terminated, at most 127 bytes.
  const char* getFaceName();
  // The cell height in pixels (ascent plus descent).
  int getHeight();

  static constexpr int FACE_NAME_SIZE = 128;

private:
  void measure();

  HFONT m_handle;
  HWND m_window;
  bool m_measured = false; // under the monitor, as are the two below
  char* m_faceName;
  int m_height;
};

} // namespace tamsa
