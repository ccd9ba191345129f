#pragma once
// A registered window class. Kept by the WindowManager under its lock.

#include "platform/api/User.h"

#include <string>

namespace platform {

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC procedure = nullptr;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  int windowCount = 0;
};

} // namespace platform
