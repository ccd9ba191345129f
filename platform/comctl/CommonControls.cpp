// Registration of the list control's window class.

#include "platform/api/Comctl.h"
#include "platform/api/User.h"
#include "platform/comctl/ListControl.h"

void InitCommonControls() {
  WNDCLASSA windowClass{};
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = platform::ListControl::procedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.lpszClassName = WC_LISTVIEWA;
  // A second registration fails with ERROR_CLASS_ALREADY_EXISTS, which is what a repeated call
  // should come to: the class stays as it is.
  RegisterClassA(&windowClass);
}
