#include "platform/fonts/FreeTypeRasterizer.h"

#include "platform/fonts/FreeTypeFace.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

namespace platform {

namespace {

// The stock face: the proportional face of the IPA family, the desktop's usual choice for Japanese
// user-interface text; when it is missing, what fontconfig takes for Japanese sans-serif text.
constexpr const char* PREFERRED_FAMILY = "IPAPGothic";
constexpr const char* FALLBACK_PATTERN = "sans-serif:lang=ja";
constexpr FcChar32 JAPANESE_SAMPLE = 0x3042; // HIRAGANA LETTER A

bool coversJapanese(FcPattern* pattern) {
  FcCharSet* characters = nullptr;
  return FcPatternGetCharSet(pattern, FC_CHARSET, 0, &characters) == FcResultMatch &&
         FcCharSetHasChar(characters, JAPANESE_SAMPLE);
}

// The font fontconfig matches for a pattern, when it covers Japanese (and, when `family` is
// given, is of that family rather than a substitute).
bool matchFont(FcConfig* config, const char* name, FreeTypeRasterizer::FontFile& file, const char* family = nullptr) {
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

bool hasAny(FcStrList* list) {
  const bool any = list && FcStrListNext(list) != nullptr;
  if (list) {
    FcStrListDone(list);
  }
  return any;
}

// The configuration as fontconfig's own start loads it (FONTCONFIG_FILE, FONTCONFIG_PATH, the
// sysroot, the user's files and what they include), without the files of the folder of available
// snippets (conf.avail) that the library's start also parses only to list them: a third of its
// time. Where the files give no whole configuration (none found, no font or cache folder), the
// library's own start is taken, with its fallbacks and its messages.
FcConfig* loadConfiguration() {
  FcConfig* config = FcConfigCreate();
  if (config && FcConfigParseAndLoad(config, nullptr, FcFalse) && hasAny(FcConfigGetConfigFiles(config)) &&
      hasAny(FcConfigGetFontDirs(config)) && hasAny(FcConfigGetCacheDirs(config)) && FcConfigBuildFonts(config)) {
    return config;
  }
  if (config) {
    FcConfigDestroy(config);
  }
  return FcInitLoadConfigAndFonts();
}

} // namespace

FreeTypeRasterizer::FreeTypeRasterizer() = default;

FreeTypeRasterizer::~FreeTypeRasterizer() {
  dropConfigurationLocked();
  if (m_prepared) {
    FT_Done_Face(static_cast<FT_Face>(m_prepared));
  }
  if (m_library) {
    FT_Done_FreeType(static_cast<FT_Library>(m_library));
  }
}

// Looked up once, with a configuration of our own that the first open drops: the font files do
// not change while the program runs, and nothing else here uses fontconfig. The drop is left to
// the thread that draws, which is also the one that asked for the window's surfaces: the memory
// of the caches fontconfig maps then goes back after they exist, as it did before the lookup moved
// to a thread of its own (a shared-memory image placed where a cache had been, by another thread
// with nothing ordering the two, is a race to ThreadSanitizer).
const FreeTypeRasterizer::FontFile* FreeTypeRasterizer::fontFile() {
  std::call_once(m_lookedUp, [this] {
    FcConfig* config = loadConfiguration();
    if (!config) {
      return;
    }
    FontFile found;
    const bool matched = matchFont(config, PREFERRED_FAMILY, found, PREFERRED_FAMILY) ||
                         matchFont(config, FALLBACK_PATTERN, found) || matchFont(config, ":lang=ja", found);
    m_configuration = config;
    if (matched) {
      m_file = std::move(found);
    }
  });
  return m_file ? &*m_file : nullptr;
}

void FreeTypeRasterizer::dropConfigurationLocked() {
  if (m_configuration) {
    FcConfigDestroy(static_cast<FcConfig*>(m_configuration));
    m_configuration = nullptr;
  }
}

bool FreeTypeRasterizer::libraryLocked() {
  if (!m_library) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
      return false;
    }
    m_library = library;
  }
  return true;
}

void FreeTypeRasterizer::prepare() {
  const FontFile* file = fontFile();
  std::lock_guard guard(m_mutex);
  if (!file || m_preparing) {
    return;
  }
  m_preparing = true;
  FT_Face face = nullptr;
  if (libraryLocked() && FT_New_Face(static_cast<FT_Library>(m_library), file->path.c_str(), file->index, &face) == 0) {
    m_prepared = face;
  }
}

// With no display there is no drawing thread to leave the drop to, and no shared-memory image to
// race with the caches' memory.
void FreeTypeRasterizer::unprepare() {
  std::lock_guard guard(m_mutex);
  dropConfigurationLocked();
  if (m_prepared) {
    FT_Done_Face(static_cast<FT_Face>(m_prepared));
    m_prepared = nullptr;
  }
}

std::unique_ptr<RasterFace> FreeTypeRasterizer::open(int pixelSize) {
  const FontFile* file = fontFile();
  FT_Face face = nullptr;
  {
    std::lock_guard guard(m_mutex);
    dropConfigurationLocked();
    if (!file) {
      return nullptr;
    }
    if (m_prepared) {
      face = static_cast<FT_Face>(m_prepared);
      m_prepared = nullptr;
    } else if (!libraryLocked() ||
               FT_New_Face(static_cast<FT_Library>(m_library), file->path.c_str(), file->index, &face) != 0) {
      return nullptr;
    }
  }
  std::string family = file->family.empty() && face->family_name ? face->family_name : file->family;
  return std::make_unique<FreeTypeFace>(*this, face, std::move(family), pixelSize);
}

} // namespace platform

extern "C" __attribute__((visibility("default"))) platform::FontRasterizer* platformFontRasterizer() {
  // Never destroyed: faces made by it may be dropped by static destructors of the program.
  static auto* const rasterizer = new platform::FreeTypeRasterizer();
  return rasterizer;
}
