// System metrics and system colours.

#include "platform/api/Gdi.h"
#include "platform/api/Kernel.h"
#include "platform/api/User.h"
#include "platform/gdi/ScreenResolution.h"
#include "platform/user/WindowManager.h"

#include <array>
#include <mutex>

namespace {

constexpr int colourCount = COLOR_3DDKSHADOW + 1;

// The colours of the platform's classic grey scheme, as 0x00BBGGRR colour values.
constexpr std::array<COLORREF, colourCount> systemColours = {
    RGB(212, 208, 200), // scroll bar
    RGB(58, 110, 165),  // desktop
    RGB(10, 36, 106),   // active caption
    RGB(128, 128, 128), // inactive caption
    RGB(212, 208, 200), // menu
    RGB(255, 255, 255), // window
    RGB(0, 0, 0),       // window frame
    RGB(0, 0, 0),       // menu text
    RGB(0, 0, 0),       // window text
    RGB(255, 255, 255), // caption text
    RGB(212, 208, 200), // active border
    RGB(212, 208, 200), // inactive border
    RGB(128, 128, 128), // application workspace
    RGB(10, 36, 106),   // highlight
    RGB(255, 255, 255), // highlight text
    RGB(212, 208, 200), // button face
    RGB(128, 128, 128), // button shadow
    RGB(128, 128, 128), // grey text
    RGB(0, 0, 0),       // button text
    RGB(212, 208, 200), // inactive caption text
    RGB(255, 255, 255), // button highlight
    RGB(64, 64, 64),    // dark shadow
};

} // namespace

int GetSystemMetrics(int index) {
  // Sizes at 96 dpi, scaled to the screen's resolution; a border stays one pixel.
  switch (index) {
  case SM_CXSCREEN:
    return platform::WindowManager::instance().display().screenSize().cx;
  case SM_CYSCREEN:
    return platform::WindowManager::instance().display().screenSize().cy;
  case SM_CXVSCROLL:
  case SM_CYHSCROLL:
    return platform::scaledForScreen(16);
  case SM_CYCAPTION:
    return platform::scaledForScreen(19);
  case SM_CXBORDER:
  case SM_CYBORDER:
    return 1;
  case SM_CXICON:
  case SM_CYICON:
  case SM_CXCURSOR:
  case SM_CYCURSOR:
    return platform::scaledForScreen(32);
  case SM_CYMENU:
    return platform::scaledForScreen(19);
  case SM_CXFRAME:
  case SM_CYFRAME:
    return platform::scaledForScreen(4);
  case SM_CXMINTRACK:
    return platform::scaledForScreen(112);
  case SM_CYMINTRACK:
    return platform::scaledForScreen(27);
  case SM_CXSMICON:
  case SM_CYSMICON:
    return platform::scaledForScreen(16);
  default:
    return 0;
  }
}

DWORD GetSysColor(int index) {
  if (index < 0 || index >= colourCount) {
    return 0;
  }
  return systemColours[index];
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= colourCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // One brush per colour, made on first use and shared for the life of the process.
  static std::mutex mutex;
  static std::array<HBRUSH, colourCount> brushes{};
  std::lock_guard lock(mutex);
  if (!brushes[index]) {
    brushes[index] = CreateSolidBrush(systemColours[index]);
  }
  return brushes[index];
}
