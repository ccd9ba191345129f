#pragma once
// What the platform's text drawing asks of a font engine: the one typeface at a pixel size, its
// metrics, and a coverage image per character. The engine lives in a module of its own
// (fonts-freetype.so, made from this folder), which the first font that is measured or drawn loads,
// so that a program that never draws text never maps FreeType or fontconfig. The module's entry
// is `platformFontRasterizer`, with the C name below.
//
// FontRasterizer::prepare and open may be called from any thread. A RasterFace is used by one
// thread at a time (its caller serialises render); faces of different sizes may render at once.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One glyph's coverage image (0 = no ink, 255 = full ink), placed relative to the pen position on
// the baseline: its top left pixel is at (pen x + left, baseline - top).
struct GlyphImage {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  int advance = 0;
  std::vector<std::uint8_t> coverage;
};

class RasterFace {
public:
  virtual ~RasterFace() = default;
  virtual int ascent() const = 0;
  virtual int descent() const = 0;
  virtual int maximumWidth() const = 0;
  // The family name in ASCII (for example "IPAPGothic").
  virtual const std::string& familyName() const = 0;
  // The image of one character; a character with no image (a control character) is left empty.
  virtual void render(char32_t character, GlyphImage& glyph) = 0;
};

class FontRasterizer {
public:
  virtual ~FontRasterizer() = default;
  // Looks the font up and opens it, so that the first open finds it ready: the program calls it
  // on a thread of its own while the display opens. An open meanwhile waits for it.
  virtual void prepare() = 0;
  // Gives back what prepare made and no open took (fontconfig's configuration, the face opened
  // ahead): the display it was made for did not open, and no text will be drawn.
  virtual void unprepare() = 0;
  // The face with an em of `pixelSize` pixels; null when no usable font can be found.
  virtual std::unique_ptr<RasterFace> open(int pixelSize) = 0;
};

// The module's file and the name of its entry.
inline constexpr const char* FONT_MODULE_FILE = "fonts-freetype.so";
inline constexpr const char* FONT_MODULE_ENTRY = "platformFontRasterizer";

} // namespace platform

// The module's entry: the engine, which lives as long as the program.
extern "C" platform::FontRasterizer* platformFontRasterizer();
