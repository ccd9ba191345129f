// Registration of the list control's and the edit control's window classes.

#include "platform/api/Comctl.h"
#include "platform/api/User.h"
#include "platform/comctl/EditControl.h"
#include "platform/comctl/ListControl.h"

namespace {

void registerClass(LPCSTR name, WNDPROC procedure, UINT style, LPCSTR cursor) {
  WNDCLASSA windowClass{};
  windowClass.style = style;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursorA(nullptr, cursor);
  windowClass.lpszClassName = name;
  // A second registration fails with ERROR_CLASS_ALREADY_EXISTS, which is what a repeated call
  // should come to: the class stays as it is.
  RegisterClassA(&windowClass);
}

} // namespace

void InitCommonControls() {
  registerClass(WC_LISTVIEWA, platform::WindowTable<platform::ListControl>::procedure, CS_DBLCLKS, IDC_ARROW);
  // The list's own pointer stays over its label edit.
  registerClass(WC_EDITA, platform::WindowTable<platform::EditControl>::procedure, 0, IDC_ARROW);
}
