#pragma once

#include "platform/api/Gdi.h"
#include "platform/gdi/FontFace.h"
#include "platform/gdi/GdiObject.h"

#include <memory>

namespace platform {

// A logical font: the description it was made from and the face that draws it.
class Font : public GdiObject {
public:
  Font(const LOGFONTA& description, std::shared_ptr<FontFace> face)
      : GdiObject(OBJ_FONT), m_description(description), m_face(std::move(face)) {}

  const LOGFONTA& description() const { return m_description; }
  FontFace& face() const { return *m_face; }

private:
  LOGFONTA m_description;
  std::shared_ptr<FontFace> m_face;
};

} // namespace platform
