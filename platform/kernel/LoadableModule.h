#pragma once
// The program's own shared modules (the X11 display, the font rasterizer), loaded the first time
// something needs them, so that a run that never shows a window or draws text never maps their
// libraries. A module is looked for beside the program as installed (the folder the build gives
// as PLATFORM_MODULE_FOLDER, relative to the program's own folder) and then in the build tree's
// module folder, when the build has one. A loaded module stays loaded: objects it made may live
// until the program ends. Callable from any thread.

#include <string>

namespace platform {

class LoadableModule {
public:
  // The address of `symbol` in the module file `fileName` ("display-x11.so"), loading the module
  // on first use; null with the reason in whyNot when it cannot be had.
  static void* symbol(const char* fileName, const char* symbol, std::string& whyNot);
};

} // namespace platform
