#pragma once
// Platform API: accepting files dropped on a window. A window that accepts drops receives
// WM_DROPFILES with an HDROP in wParam; its procedure reads the drop and finishes it. Called on
// the window's own thread. No display of this platform delivers drops yet, so no drop handle is
// valid: DragQueryFileA answers 0 (ERROR_INVALID_HANDLE) and DragQueryPoint FALSE.

#include "platform/api/Types.h"

struct HDROP__ {
  int unused;
};
using HDROP = HDROP__*;

void DragAcceptFiles(HWND window, BOOL accept);
// index 0xFFFFFFFF gives the number of files; otherwise the length of file index's name, which is
// copied into buffer (at most size - 1 bytes and a NUL) when buffer is not null.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size);
// The drop point in the client coordinates of the window; TRUE when it lies in the client area.
BOOL DragQueryPoint(HDROP drop, POINT* point);
void DragFinish(HDROP drop);
