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
//
// A font can also be made before its face is looked up (the stock GUI font): the face is found
// when the font is first measured, drawn or described, so a program that never does (a batch run)
// never reads the font configuration. Any thread.
class Font : public GdiObject {
public:
  Font(const LOGFONTA& description, std::shared_ptr<FontFace> face, bool followsScreen = false)
      : GdiObject(OBJ_FONT), m_description(description), m_face(std::move(face)), m_pixelSize(0),
        m_followsScreen(followsScreen) {}
  // With the face of an em of pixelSize pixels, looked up on first use; an empty face name in the
  // description is filled in from it then.
  Font(const LOGFONTA& description, int pixelSize, bool followsScreen)
      : GdiObject(OBJ_FONT), m_description(description), m_pixelSize(pixelSize), m_followsScreen(followsScreen) {}

  const LOGFONTA& description() const {
    resolve();
    return m_description;
  }
  // False when no usable font can be found; face and madeFace may only be called when true.
  bool hasFace() const {
    resolve();
    return m_face != nullptr;
  }
  FontFace& face() const;
  // The face of the size the font was made with, whatever the screen.
  FontFace& madeFace() const {
    resolve();
    return *m_face;
  }
  bool followsScreen() const { return m_followsScreen; }

private:
  void resolve() const;

  mutable std::once_flag m_resolved;
  mutable LOGFONTA m_description;
  mutable std::shared_ptr<FontFace> m_face;
  const int m_pixelSize;
  bool m_followsScreen;
  mutable std::mutex m_mutex;
  // Faces handed out for other resolutions; kept, since callers hold references to them.
  mutable std::vector<std::shared_ptr<FontFace>> m_scaled;
};

} // namespace platform
