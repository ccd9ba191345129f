#pragma once

#include "platform/api/Gdi.h"
#include "platform/gdi/FontFace.h"
#include "platform/gdi/GdiObject.h"

#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// A logical font: the description it was made from and the face that draws it. A font that
// follows the screen (the stock GUI font, and fonts made with the default height) has its size
// given at 96 dpi and draws with the face of that size scaled to the screen's resolution.
class Font : public GdiObject {
public:
  Font(const LOGFONTA& description, std::shared_ptr<FontFace> face, bool followsScreen = false)
      : GdiObject(OBJ_FONT), m_description(description), m_face(std::move(face)), m_followsScreen(followsScreen) {}

  const LOGFONTA& description() const { return m_description; }
  FontFace& face() const;
  // The face of the size the font was made with, whatever the screen.
  FontFace& madeFace() const { return *m_face; }
  bool followsScreen() const { return m_followsScreen; }

private:
  LOGFONTA m_description;
  std::shared_ptr<FontFace> m_face;
  bool m_followsScreen;
  mutable std::mutex m_mutex;
  // Faces handed out for other resolutions; kept, since callers hold references to them.
  mutable std::vector<std::shared_ptr<FontFace>> m_scaled;
};

} // namespace platform
