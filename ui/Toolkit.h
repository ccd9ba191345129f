#pragma once
// The toolkit's process-wide values. The objects among them (the two lists, defaultFont, the named
// colours of Color, the constraints and zero size of BorderLayout) are made before the program
// entry runs, in that order, all in Toolkit.cpp, so the order does not depend on how translation
// units are linked. The entry writes the others once, on the window thread, before any other
// thread exists; other threads only read them (mainWindowHandle, exitCode).

#include "platform/api/Types.h"

namespace tamsa {

class Font;
class String;
class Vector;

using ExitHandler = void (*)();

// The command line the entry was given (not copied) and the show command, read by every Frame.
extern LPSTR commandLine;
extern int showCommand;
// The command line split into words (ui/StringArray.h), or null before the entry has split it.
extern String** arguments;
// The main window's native handle once the entry has built it, 0 before.
extern HWND mainWindowHandle;
// What a Frame hands to PostQuitMessage when its native window is destroyed.
extern int exitCode;
// Names of the window classes registered so far (String, not owned by the Vector); used only while
// its own monitor is held.
extern Vector* registeredClassNames;
// Functions run at shut-down in list order (stored as ExitHandler); used only while its own monitor
// is held.
extern Vector* exitHandlers;
// The font every component is given when it is bound to its native window.
extern Font* defaultFont;

// Appends a function to exitHandlers.
void addExitHandler(ExitHandler handler);

// The shut-down sequence, after the main window has been deleted: runs the exit handlers, releases
// the command-line words, unregisters and releases every registered class name, then releases
// defaultFont and the two lists. Window thread.
void shutDownToolkit();

} // namespace tamsa
