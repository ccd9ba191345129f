#include "platform/gdi/Font.h"

#include "platform/gdi/ScreenResolution.h"

namespace platform {

FontFace& Font::face() const {
  if (!m_followsScreen || screenDotsPerInch() == STANDARD_DOTS_PER_INCH)
    return *m_face;
  int const pixels = scaledForScreen(m_face->pixelSize());
  std::lock_guard guard(m_mutex);
  for (const std::shared_ptr<FontFace>& face : m_scaled)
    if (face->pixelSize() == pixels)
      return *face;
  std::shared_ptr<FontFace> scaled = FontFace::forPixelSize(pixels);
  if (!scaled)
    return *m_face;
  m_scaled.push_back(std::move(scaled));
  return *m_scaled.back();
}

} // namespace platform
