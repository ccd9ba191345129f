#pragma once
// The pointer's shape (SetCursor): it applies to the top-level window under which the calling
// thread last took a mouse message, and the display is told only when the shape there changes.

#include "platform/api/User.h"

namespace platform {

// Called as a mouse message is dispatched, with the window it is for.
void notePointerOver(HWND window);

} // namespace platform
