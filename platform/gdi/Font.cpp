/*
 * Finds a font's face on first use and picks the one to draw with: the face it was made with or,
 * for a font that follows the screen, a scaled one cached under a lock.
 */
#include "platform/gdi/Font.h"

#include "platform/gdi/ScreenResolution.h"

#include <cstring>

namespace platform {

void Font::resolve() const {
  std::call_once(m_resolved, [this] {
    if (!m_face && m_pixelSize > 0) {
      m_face = FontFace::forPixelSize(m_pixelSize);
    }
    if (m_face && m_description.lfFaceName[0] == '\0') {
      std::strncpy(m_description.lfFaceName, m_face->familyName().c_str(), LF_FACESIZE - 1);
    }
  });
}

FontFace& Font::face() const {
  resolve();
  if (!m_followsScreen || screenDotsPerInch() == STANDARD_DOTS_PER_INCH) {
    return *m_face;
  }
  const int pixels = scaledForScreen(m_face->pixelSize());
  std::lock_guard guard(m_mutex);
  for (const std::shared_ptr<FontFace>& face : m_scaled) {
    if (face->pixelSize() == pixels) {
      return *face;
    }
  }
  std::shared_ptr<FontFace> scaled = FontFace::forPixelSize(pixels);
  // Without a scaled face the text is still drawn, at its unscaled size.
  if (!scaled) {
    return *m_face;
  }
  m_scaled.push_back(std::move(scaled));
  return *m_scaled.back();
}

} // namespace platform
