#pragma once
// Anything that Graphics::drawImage can copy: a bitmap with its size in pixels.

#include "lang/Interface.h"
#include "platform/api/Types.h"

namespace tamsa {

class Image : public Interface {
public:
  ~Image() override = default;
  virtual HBITMAP getBitmap() = 0;
  virtual int getWidth() = 0;
  virtual int getHeight() = 0;
};

} // namespace tamsa
