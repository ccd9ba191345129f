#pragma once
// The record through which a component reports key-down messages to processKeyEvent.

#include "lang/Object.h"
#include "platform/api/Types.h"

namespace tamsa {

class KeyEvent : public Object {
public:
  KeyEvent();
  ~KeyEvent() override;

  int id;
  WPARAM keyCode;
  LPARAM keyData;
};

} // namespace tamsa
