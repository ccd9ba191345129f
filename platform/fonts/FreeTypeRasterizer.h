#pragma once
// The font engine over FreeType: the proportional IPAPGothic when fontconfig has it, else the font
// it matches for "sans-serif:lang=ja" (any face that covers Japanese when even that fails). The
// font file is looked up once; FreeType's library object is made with the first face and shared
// by all. Any thread.

#include "platform/fonts/FontRasterizer.h"

#include <mutex>
#include <optional>

namespace platform {

class FreeTypeRasterizer : public FontRasterizer {
public:
  FreeTypeRasterizer();
  ~FreeTypeRasterizer() override;
  FreeTypeRasterizer(const FreeTypeRasterizer&) = delete;
  FreeTypeRasterizer& operator=(const FreeTypeRasterizer&) = delete;

  void prepare() override;
  void unprepare() override;
  std::unique_ptr<RasterFace> open(int pixelSize) override;

  struct FontFile {
    std::string path;
    int index = 0;
    std::string family;
  };

private:
  friend class FreeTypeFace;

  const FontFile* fontFile();
  // With m_mutex held: FreeType's library object, made the first time.
  bool libraryLocked();
  // With m_mutex held: fontconfig's configuration goes once the font is found.
  void dropConfigurationLocked();

  // Making and dropping faces is serialised on FreeType's library object; loading glyphs of
  // different faces may run at once.
  std::mutex m_mutex;
  void* m_library = nullptr;  // FT_Library, kept opaque so that FreeType's headers stay in the .cpp
  void* m_prepared = nullptr; // FT_Face opened by prepare, for the first open to take
  bool m_preparing = false;   // prepare has run (or runs)
  std::once_flag m_lookedUp;
  void* m_configuration = nullptr; // FcConfig, kept from the look-up until the first open
  std::optional<FontFile> m_file;
};

} // namespace platform
