/*
 * Ties the message loop to one top-level window: WM_CLOSE destroys the window, and the WM_DESTROY
 * that follows runs stop and posts the quit.
 */
#include "ui/Frame.h"

#include "platform/api/User.h"
#include "ui/Toolkit.h"

namespace tamsa {

namespace {
constexpr DWORD frameStyle = WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
}

Frame::Frame(const char* title) : Window(nullptr, WS_EX_APPWINDOW, frameStyle) { SetWindowTextA(getHandle(), title); }

Frame::~Frame() = default;

LRESULT Frame::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_CLOSE:
    DestroyWindow(getHandle());
    return 0;
  case WM_DESTROY:
    stop();
    // exitCode is read after stop returns, so stop can still change it.
    PostQuitMessage(exitCode);
    return 0;
  default:
    return Window::handleMessage(message, wParam, lParam);
  }
}

// With a caption of 19 and a border of 4 pixels this gives 19 + 2 * 4 = 27.
int Frame::getFrameHeight() { return GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME); }

int Frame::getFrameWidth() { return 2 * GetSystemMetrics(SM_CXFRAME); }

int Frame::getShowCommand() { return showCommand; }

void Frame::init() {}

void Frame::start() {}

void Frame::stop() {}

void Frame::destroy() {}

} // namespace tamsa
