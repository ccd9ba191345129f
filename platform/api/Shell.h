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

// ---- Known folders ------------------------------------------------------------------------------
using HRESULT = LONG;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr int CSIDL_APPDATA = 0x001A;        // the user's settings: $XDG_CONFIG_HOME, else ~/.config
constexpr int CSIDL_COMMON_APPDATA = 0x0023; // the machine's settings: /etc
constexpr DWORD SHGFP_TYPE_CURRENT = 0;

// Writes the folder's full path (CP932, '\' separators, no trailing separator) into path, which
// has room for MAX_PATH bytes. window and token must be null, flags SHGFP_TYPE_CURRENT. E_FAIL for
// another folder, or when the path cannot be told (no home folder) or does not fit. Any thread.
HRESULT SHGetFolderPathA(HWND window, int folder, HANDLE token, DWORD flags, LPSTR path);
