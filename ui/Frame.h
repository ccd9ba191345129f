#pragma once
// A Window with a title bar, a system menu and a sizing border, whose destruction ends the message
// loop: WM_CLOSE destroys it, and WM_DESTROY posts the quit with exitCode. The program entry builds
// the application's Frame through createMainWindow and calls its hooks init, getShowCommand and
// start, and after the loop destroy (ui/WinMain.h). Window thread only.

#include "ui/Window.h"

namespace tamsa {

class Frame : public Window {
public:
  // Creates the native window, hidden, with the title (CP932 text).
  explicit Frame(const char* title);
  ~Frame() override;

  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  int getFrameHeight() override;
  int getFrameWidth() override;
  // The show command the program was started with.
  virtual int getShowCommand();
  // Hooks for the application; a Frame's own do nothing. stop is called on WM_DESTROY.
  virtual void init();
  virtual void start();
  virtual void stop();
  virtual void destroy();
};

} // namespace tamsa
