#include "platform/gdi/FontFace.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace platform {

namespace {

// The stock face: the proportional face of the IPA family, the desktop's usual choice for Japanese
// user-interface text; when it is missing, what fontconfig takes for Japanese sans-serif text.
constexpr const char* PREFERRED_FAMILY = "IPAPGothic";
constexpr const char* FALLBACK_PATTERN = "sans-serif:lang=ja";
constexpr FcChar32 JAPANESE_SAMPLE = 0x3042; // HIRAGANA LETTER A

struct FontFile {
  std::string path;
  int index = 0;
  std::string family;
};

bool coversJapanese(FcPattern* pattern) {
  FcCharSet* characters = nullptr;
  return FcPatternGetCharSet(pattern, FC_CHARSET, 0, &characters) == FcResultMatch &&
         FcCharSetHasChar(characters, JAPANESE_SAMPLE);
}

// The font fontconfig matches for a pattern, when it covers Japanese (and, when `family` is
// given, is of that family rather than a substitute).
bool matchFont(FcConfig* config, const char* name, FontFile& file, const char* family = nullptr) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name));
  if (!pattern) {
    return false;
  }
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) {
    return false;
  }
  FcChar8* path = nullptr;
  FcChar8* matchedFamily = nullptr;
  int index = 0;
  const bool named = FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch;
  const bool found = coversJapanese(match) && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
                     (!family || (named && std::strcmp(reinterpret_cast<const char*>(matchedFamily), family) == 0));
  if (found) {
    file.path = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) {
      file.index = index;
    }
    if (named) {
      file.family = reinterpret_cast<const char*>(matchedFamily);
    }
  }
  FcPatternDestroy(match);
  return found;
}

// Looked up once, with a configuration of our own that is dropped afterwards: the font files do
// not change while the program runs, and nothing else here uses fontconfig.
const FontFile* fontFile() {
  static const FontFile* const file = []() -> const FontFile* {
    static FontFile found;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) {
      return nullptr;
    }
    bool const matched = matchFont(config, PREFERRED_FAMILY, found, PREFERRED_FAMILY) ||
                         matchFont(config, FALLBACK_PATTERN, found) || matchFont(config, ":lang=ja", found);
    FcConfigDestroy(config);
    return matched ? &found : nullptr;
  }();
  return file;
}

int roundUp26Dot6(FT_Pos value) { return static_cast<int>((value + 63) >> 6); }

} // namespace

// FreeType's library object. Making and dropping faces must be serialised on it; loading glyphs
// of different faces may run at once.
class FreeTypeLibrary {
public:
  FreeTypeLibrary() {
    if (FT_Init_FreeType(&m_library) != 0) {
      m_library = nullptr;
    }
  }
  ~FreeTypeLibrary() {
    if (m_library) {
      FT_Done_FreeType(m_library);
    }
  }
  FreeTypeLibrary(const FreeTypeLibrary&) = delete;
  FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;

  FT_Library library() const { return m_library; }
  std::mutex& mutex() { return m_mutex; }

private:
  FT_Library m_library = nullptr;
  std::mutex m_mutex;
};

std::shared_ptr<FontFace> FontFace::forPixelSize(int pixelSize) {
  static std::mutex mutex;
  static std::map<int, std::weak_ptr<FontFace>> faces;
  static std::weak_ptr<FreeTypeLibrary> sharedLibrary;
  if (pixelSize < 1) {
    pixelSize = 1;
  }
  const FontFile* file = fontFile();
  if (!file) {
    return nullptr;
  }
  std::lock_guard guard(mutex);
  if (auto face = faces[pixelSize].lock()) {
    return face;
  }
  auto library = sharedLibrary.lock();
  if (!library) {
    library = std::make_shared<FreeTypeLibrary>();
    if (!library->library()) {
      return nullptr;
    }
    sharedLibrary = library;
  }
  FT_Face face = nullptr;
  {
    std::lock_guard libraryGuard(library->mutex());
    if (FT_New_Face(library->library(), file->path.c_str(), file->index, &face) != 0) {
      return nullptr;
    }
  }
  std::string family = file->family.empty() && face->family_name ? face->family_name : file->family;
  std::shared_ptr<FontFace> made(new FontFace(library, face, std::move(family), pixelSize));
  faces[pixelSize] = made;
  return made;
}

FontFace::FontFace(std::shared_ptr<FreeTypeLibrary> library, void* face, std::string familyName, int pixelSize)
    : m_library(std::move(library)), m_face(face), m_familyName(std::move(familyName)), m_pixelSize(pixelSize) {
  FT_Face ftFace = static_cast<FT_Face>(m_face);
  FT_Set_Pixel_Sizes(ftFace, 0, static_cast<FT_UInt>(pixelSize));
  const FT_Size_Metrics& metrics = ftFace->size->metrics;
  m_ascent = roundUp26Dot6(metrics.ascender);
  m_descent = roundUp26Dot6(-metrics.descender);
  m_maximumWidth = roundUp26Dot6(metrics.max_advance);
  std::lock_guard guard(m_mutex);
  m_averageWidth = glyphLocked(U'x').advance;
}

FontFace::~FontFace() {
  std::lock_guard guard(m_library->mutex());
  FT_Done_Face(static_cast<FT_Face>(m_face));
}

const FontFace::Glyph& FontFace::glyphLocked(char32_t character) {
  if (character < 128 && m_ascii[character]) {
    return *m_ascii[character];
  }
  auto found = m_glyphs.find(character);
  if (found != m_glyphs.end()) {
    return *found->second;
  }
  auto glyph = std::make_unique<Glyph>();
  FT_Face face = static_cast<FT_Face>(m_face);
  // Control characters have no image and take no room; line breaks are laid out by the caller.
  if (character >= 0x20 && character != 0x7F) {
    FT_UInt index = FT_Get_Char_Index(face, character);
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) == 0 &&
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
      FT_GlyphSlot slot = face->glyph;
      const FT_Bitmap& bitmap = slot->bitmap;
      glyph->left = slot->bitmap_left;
      glyph->top = slot->bitmap_top;
      glyph->width = static_cast<int>(bitmap.width);
      glyph->height = static_cast<int>(bitmap.rows);
      glyph->advance = static_cast<int>((slot->advance.x + 32) >> 6);
      glyph->coverage.resize(static_cast<std::size_t>(glyph->width) * glyph->height);
      for (int y = 0; y < glyph->height; ++y) {
        const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        std::copy_n(source, glyph->width, glyph->coverage.data() + static_cast<std::size_t>(y) * glyph->width);
      }
    }
  }
  const Glyph* stored = glyph.get();
  m_glyphs.emplace(character, std::move(glyph));
  if (character < 128) {
    m_ascii[character] = stored;
  }
  return *stored;
}

std::vector<const FontFace::Glyph*> FontFace::glyphs(std::u32string_view text) {
  std::vector<const Glyph*> result;
  result.reserve(text.size());
  std::lock_guard guard(m_mutex);
  for (char32_t character : text) {
    result.push_back(&glyphLocked(character));
  }
  return result;
}

int FontFace::advance(std::u32string_view text) {
  int width = 0;
  std::lock_guard guard(m_mutex);
  for (char32_t character : text) {
    width += glyphLocked(character).advance;
  }
  return width;
}

} // namespace platform
