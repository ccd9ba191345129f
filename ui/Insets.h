#pragma once
// The margins a container keeps free inside its client area when it lays out its children.

#include "lang/Object.h"

namespace tamsa {

class Insets : public Object {
public:
  Insets(int top, int left, int bottom, int right);
  ~Insets() override;

  int top;
  int left;
  int bottom;
  int right;
};

} // namespace tamsa
