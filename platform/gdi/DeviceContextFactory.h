#pragma once
// Device contexts over a PixelBuffer that someone else owns: the window manager makes one for each
// BeginPaint and GetDC over the window's backing buffer, and drops it in EndPaint and ReleaseDC.
// The context keeps a pointer to the buffer and reads its size at every drawing call, so the buffer
// may be resized while a context is open, but must outlive it. Callable from any thread; a context
// itself is used by one thread at a time.

#include "platform/api/Gdi.h"
#include "platform/gdi/PixelBuffer.h"

namespace platform {

class DeviceContextFactory {
public:
  // `origin` is where the context's device point (0, 0) lies in the buffer (a child window's
  // client origin inside its top-level buffer); `clip` is in device coordinates and is cut to the
  // buffer at every call. The context starts with the stock black pen, white brush and GUI font,
  // black text on a white opaque background, and viewport origin (0, 0). GetObjectType answers
  // OBJ_DC for it. Returns 0 (ERROR_NOT_ENOUGH_MEMORY) only when no handle can be made.
  static HDC makeForBuffer(PixelBuffer& buffer, POINT origin, const RECT& clip);

  // Replaces the clip of a context made above (device coordinates). FALSE for any other handle.
  static BOOL setClip(HDC context, const RECT& clip);

  // Ends a context made above: its selected objects are let go (not deleted) and the handle no
  // longer works. FALSE and ERROR_INVALID_HANDLE for a handle that is not such a context
  // (DeleteDC refuses these contexts for the same reason).
  static BOOL release(HDC context);
};

} // namespace platform
