/*
 * Sets a FreeType face to one pixel size, keeps its line metrics as whole pixels and turns
 * characters into 8-bit coverage images. The object owns the face, but closes it under the
 * rasterizer's mutex, so the rasterizer has to outlive it.
 */
#include "platform/fonts/FreeTypeFace.h"

#include "platform/fonts/FreeTypeRasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstddef>

namespace platform {

namespace {

// FreeType gives these in 1/64 pixel: 64 stays 1, while 65 becomes (65 + 63) >> 6 = 2.
int roundUp26Dot6(FT_Pos value) { return static_cast<int>((value + 63) >> 6); }

} // namespace

FreeTypeFace::FreeTypeFace(FreeTypeRasterizer& rasterizer, void* face, std::string familyName, int pixelSize)
    : m_rasterizer(rasterizer), m_face(face), m_familyName(std::move(familyName)) {
  FT_Face ftFace = static_cast<FT_Face>(m_face);
  FT_Set_Pixel_Sizes(ftFace, 0, static_cast<FT_UInt>(pixelSize));
  const FT_Size_Metrics& metrics = ftFace->size->metrics;
  m_ascent = roundUp26Dot6(metrics.ascender);
  // FreeType's descender is negative below the baseline, so the sign is turned before rounding up.
  m_descent = roundUp26Dot6(-metrics.descender);
  m_maximumWidth = roundUp26Dot6(metrics.max_advance);
}

FreeTypeFace::~FreeTypeFace() {
  // Closing a face changes the shared library object, which prepare and open use under this same
  // mutex.
  std::lock_guard guard(m_rasterizer.m_mutex);
  FT_Done_Face(static_cast<FT_Face>(m_face));
}

void FreeTypeFace::render(char32_t character, GlyphImage& glyph) {
  // Control characters have no image and take no room; line breaks are laid out by the caller.
  if (character < 0x20 || character == 0x7F) {
    return;
  }
  FT_Face face = static_cast<FT_Face>(m_face);
  FT_UInt index = FT_Get_Char_Index(face, character);
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0 ||
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
    // On failure the glyph stays as the caller passed it.
    return;
  }
  FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  glyph.left = slot->bitmap_left;
  glyph.top = slot->bitmap_top;
  glyph.width = static_cast<int>(bitmap.width);
  glyph.height = static_cast<int>(bitmap.rows);
  // Rounded to the nearest pixel: 95/64 gives 1, 96/64 gives 2.
  glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * glyph.height);
  for (int y = 0; y < glyph.height; ++y) {
    // Rows lie pitch bytes apart, which can differ from the width, so they are packed one by one.
    const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
    std::copy_n(source, glyph.width, glyph.coverage.data() + static_cast<std::size_t>(y) * glyph.width);
  }
}

} // namespace platform
