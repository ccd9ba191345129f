#pragma once
// A width and a height in pixels: the minimum, preferred and maximum sizes of components and the
// answers of layout managers.

#include "lang/Object.h"

namespace tamsa {

class Dimension : public Object {
public:
  Dimension(int width, int height);
  ~Dimension() override;

  int width;
  int height;
};

} // namespace tamsa
