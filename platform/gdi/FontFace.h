#pragma once
// The platform's one typeface at one pixel size: a FreeType face over the proportional IPAPGothic
// when fontconfig has it, else the font it matches for "sans-serif:lang=ja" (any face that covers
// Japanese when even that fails), with
// a cache of anti-aliased glyph images. Faces are shared by size and live until the last font that
// uses them is gone. Callable from any thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

class FreeTypeLibrary;

class FontFace : public std::enable_shared_from_this<FontFace> {
public:
  // One glyph's coverage image (0 = no ink, 255 = full ink), placed relative to the pen position on
  // the baseline: its top left pixel is at (pen x + left, baseline - top).
  struct Glyph {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int advance = 0;
    std::vector<std::uint8_t> coverage;
  };

  // The face with an em of `pixelSize` pixels; null when fontconfig finds no usable font.
  static std::shared_ptr<FontFace> forPixelSize(int pixelSize);

  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  // The family name as fontconfig reports it, in ASCII (for example "IPAPGothic").
  const std::string& familyName() const { return m_familyName; }
  int pixelSize() const { return m_pixelSize; }
  int ascent() const { return m_ascent; }
  int descent() const { return m_descent; }
  int height() const { return m_ascent + m_descent; }
  int averageWidth() const { return m_averageWidth; }
  int maximumWidth() const { return m_maximumWidth; }

  // The glyphs of a text, in order. The pointers stay valid as long as the face lives.
  std::vector<const Glyph*> glyphs(std::u32string_view text);
  int advance(std::u32string_view text);

private:
  FontFace(std::shared_ptr<FreeTypeLibrary> library, void* face, std::string familyName, int pixelSize);
  const Glyph& glyphLocked(char32_t character);

  std::shared_ptr<FreeTypeLibrary> m_library;
  void* m_face; // FT_Face, kept opaque so that FreeType's headers stay in FontFace.cpp
  std::string m_familyName;
  int m_pixelSize;
  int m_ascent = 0;
  int m_descent = 0;
  int m_averageWidth = 0;
  int m_maximumWidth = 0;
  std::mutex m_mutex;
  const Glyph* m_ascii[128] = {};
  std::unordered_map<char32_t, std::unique_ptr<Glyph>> m_glyphs;
};

} // namespace platform
