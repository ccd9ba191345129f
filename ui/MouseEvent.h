#pragma once
// The record through which a component reports mouse messages to processMouseEvent.

#include "lang/Object.h"

namespace tamsa {

class MouseEvent : public Object {
public:
  static constexpr int DRAG = 1;
  static constexpr int MOVE = 2;
  static constexpr int PRESSED = 3;
  static constexpr int RELEASED = 4;

  MouseEvent();
  ~MouseEvent() override;

  int kind;
  int x;
  int y;
  // 1 while the right button is down, else 0.
  int rightButton;
};

} // namespace tamsa
