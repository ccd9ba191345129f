#pragma once
// Icons, cursors and bitmaps compiled into the program, registered by number before they are
// loaded (PlatformRegisterIcon, PlatformRegisterBitmap). Below both the window manager, which
// shows the icons, and the drawing library, whose LoadBitmapA reads the bitmaps. Callable from
// any thread.

#include "platform/api/User.h"

#include <cstdint>
#include <vector>

namespace platform {

struct ResourceImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels; // icons 0xAARRGGBB, bitmaps 0x00RRGGBB, rows top first
};

class ProgramResources {
public:
  // Null when no bitmap has this number. The image lives as long as the process.
  static const ResourceImage* bitmap(WORD id);
  // The pixels of an icon handle from LoadIconA; null for an unknown handle.
  static const ResourceImage* icon(HICON icon);
  // The IDC_ number of a cursor handle from LoadCursorA; 0 for anything else.
  static WORD cursorId(HCURSOR cursor);
};

} // namespace platform
