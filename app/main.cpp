// The program: chooses the display, registers the program's resources and hands the rest of
// the command line to the toolkit's entry, whose result is the exit code.
//
//   zarnok-mirrors [--batch] [words...]
//
// --batch takes the headless display even when $DISPLAY would open: the measurement runs as
// usual, the ranked list goes to standard output when it ends, and the failure message to
// standard error. Without a display that opens, the headless display is taken as well.
//
// The application's factory for its main window lives here, with the program, so that it is
// linked in ahead of the toolkit's entry that calls it.
#include "app/AppIcon.h"
#include "app/MainWindow.h"
#include "platform/api/User.h"
#include "ui/WinMain.h"

#include <cstring>
#include <string>

tamsa::Frame* createMainWindow() { return new zarnok::MainWindow(); }

int main(int argc, char** argv) {
  bool batch = false;
  std::string commandLine;
  for (int index = 1; index < argc; ++index) {
    if (std::strcmp(argv[index], "--batch") == 0) {
      batch = true;
      continue;
    }
    if (!commandLine.empty()) {
      commandLine += ' ';
    }
    commandLine += argv[index];
  }
  PlatformChooseDisplay(batch ? TRUE : FALSE);
  zarnok::AppIcon::registerResource();
  return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine.data(), SW_SHOWNORMAL);
}
