#pragma once
// The program entry of the windowed process and the application's factory for its main window.
// main() (app/main.cpp) chooses the display and then calls WinMain on the starting thread, which
// becomes the window thread: every native window of the program is created, served and destroyed
// on it.

#include "platform/api/Types.h"

namespace tamsa {
class Frame;

// Gets and dispatches messages until the quit message arrives (or GetMessageA fails), and answers
// the quit message's code.
int runMessageLoop();
} // namespace tamsa

// Stores the command line and show command, builds the main window through createMainWindow,
// calls its init, shows it, calls its start and runs the message loop; then calls its destroy,
// deletes it and runs the shut-down sequence. Answers the loop's result, or for a failure that
// escaped: -1 for TerminateException, the code of any other Exception, a thrown int itself, and -1
// for anything else. Only the command line and the show command are used.
int WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int showCommand);

// Supplied by the application: a new Frame whose native window already exists. The entry owns it.
tamsa::Frame* createMainWindow();
