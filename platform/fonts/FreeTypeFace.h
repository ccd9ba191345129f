#pragma once
// One FreeType face at one pixel size, made by FreeTypeRasterizer. One thread at a time renders.

#include "platform/fonts/FontRasterizer.h"

namespace platform {

class FreeTypeRasterizer;

class FreeTypeFace : public RasterFace {
public:
  FreeTypeFace(FreeTypeRasterizer& rasterizer, void* face, std::string familyName, int pixelSize);
  ~FreeTypeFace() override;
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;

  int ascent() const override { return m_ascent; }
  int descent() const override { return m_descent; }
  int maximumWidth() const override { return m_maximumWidth; }
  const std::string& familyName() const override { return m_familyName; }
  void render(char32_t character, GlyphImage& glyph) override;

private:
  FreeTypeRasterizer& m_rasterizer;
  void* m_face; // FT_Face
  std::string m_familyName;
  int m_ascent = 0;
  int m_descent = 0;
  int m_maximumWidth = 0;
};

} // namespace platform
