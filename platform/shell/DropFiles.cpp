// Files dropped on a window. No display here delivers drops, so a window that accepts them never
// receives WM_DROPFILES and no drop handle is ever valid: the queries fail as for a finished drop.

#include "platform/api/Kernel.h"
#include "platform/api/Shell.h"

void DragAcceptFiles(HWND, BOOL) {}

UINT DragQueryFileA(HDROP, UINT, LPSTR, UINT) {
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

BOOL DragQueryPoint(HDROP, POINT*) { return FALSE; }

void DragFinish(HDROP) {}
