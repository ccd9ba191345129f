#pragma once
// An area in pixels: a component's client size (x and y stay 0) or the part of a window to repaint.

#include "lang/Object.h"

namespace tamsa {

class Rectangle : public Object {
public:
  Rectangle(int x, int y, int width, int height);
  ~Rectangle() override;

  int width;
  int height;
  int x;
  int y;
};

} // namespace tamsa
