#include "ui/WinMain.h"

#include <memory>

#include "lang/Exception.h"
#include "lang/String.h"
#include "lang/TerminateException.h"
#include "platform/api/User.h"
#include "ui/Frame.h"
#include "ui/SplitWords.h"
#include "ui/Toolkit.h"

namespace tamsa {

int runMessageLoop() {
  MSG message{};
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return static_cast<int>(message.wParam);
}

} // namespace tamsa

int WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int showCommand) {
  using namespace tamsa;
  tamsa::commandLine = commandLine;
  tamsa::showCommand = showCommand;
  {
    String* text = commandLine != nullptr ? new String(commandLine) : nullptr;
    arguments = splitWords(text, ' ');
    if (text != nullptr) {
      text->release();
    }
  }

  // Stays -1 unless the loop returns or a handler below sets another value.
  int code = -1;
  std::unique_ptr<Frame> mainWindow;
  try {
    mainWindow.reset(createMainWindow());
    mainWindowHandle = mainWindow->getHandle();
    mainWindow->init();
    ShowWindow(mainWindowHandle, mainWindow->getShowCommand());
    mainWindow->start();
    code = runMessageLoop();
  } catch (TerminateException* caught) {
    std::unique_ptr<TerminateException> owned(caught);
    code = -1;
  } catch (Exception* caught) {
    std::unique_ptr<Exception> owned(caught);
    code = owned->getCode();
  } catch (int thrown) {
    code = thrown;
  } catch (...) {
    code = -1;
  }

  // After a failure the window is still there, and a worker may be waiting in a send to it that
  // nobody will serve now: destroying it answers that send and refuses the later ones, so the
  // frame's destructor can wait for its threads.
  if (mainWindowHandle != nullptr && IsWindow(mainWindowHandle)) {
    DestroyWindow(mainWindowHandle);
  }
  if (mainWindow != nullptr) {
    mainWindow->destroy();
    mainWindow.reset();
  }
  shutDownToolkit();
  return code;
}
