#pragma once
// The platform's one typeface at one pixel size, with a cache of anti-aliased glyph images. The
// face comes from the font engine's module (platform/fonts), loaded when the first face is asked
// for. Faces are shared by size and live until the last font that uses them is gone. Callable
// from any thread.

#include "platform/fonts/FontRasterizer.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

class FontFace : public std::enable_shared_from_this<FontFace> {
public:
  using Glyph = GlyphImage;

  // The face with an em of `pixelSize` pixels; null when the font engine cannot be loaded or
  // finds no usable font.
  static std::shared_ptr<FontFace> forPixelSize(int pixelSize);
  // Loads the font engine, then has it find and open the font on a thread of its own, once, so
  // that the first text drawn need not wait for all of it: called as a display with windows
  // opens. The thread is joined when the program ends.
  static void prepareInBackground();
  // After the display that prepareInBackground was called for did not open: waits for the thread
  // and has the engine give back what it made for the window that will not come.
  static void abandonPreparation();

  ~FontFace();
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  // The family name as fontconfig reports it, in ASCII (for example "IPAPGothic").
  const std::string& familyName() const { return m_face->familyName(); }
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
  FontFace(std::unique_ptr<RasterFace> face, int pixelSize);
  const Glyph& glyphLocked(char32_t character);

  std::unique_ptr<RasterFace> m_face;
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
