// The displays the program can use, in the order they are tried: X11 when the build has it, then
// the headless display, which always opens. Each backend describes itself in its own folder; the
// X11 one is loaded from its module only when it is tried, so a batch run never maps the X libraries.

#include "platform/api/User.h"
#include "platform/display/headless/HeadlessDisplay.h"
#include "platform/user/WindowManager.h"
#ifdef PLATFORM_HAS_X11
#include "platform/display/x11/X11Backend.h"
#include "platform/gdi/FontFace.h"
#include "platform/kernel/LoadableModule.h"
#endif

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

#ifdef PLATFORM_HAS_X11
std::unique_ptr<platform::Display> openX11(platform::DisplaySink& sink, std::string& whyNot) {
  // A window's first frame needs the font: the engine finds and opens it on a thread of its own
  // while this thread loads the display's module and opens the display.
  if (const char* name = std::getenv("DISPLAY"); name != nullptr && *name != '\0') {
    platform::FontFace::prepareInBackground();
  }
  auto entry = reinterpret_cast<const platform::DisplayBackend* (*)()>(
      platform::LoadableModule::symbol(platform::X11_MODULE_FILE, platform::X11_MODULE_ENTRY, whyNot));
  std::unique_ptr<platform::Display> display = entry ? entry()->open(sink, whyNot) : nullptr;
  if (!display) {
    platform::FontFace::abandonPreparation();
  }
  return display;
}
#endif

} // namespace

BOOL PlatformChooseDisplay(BOOL batch) {
#ifdef PLATFORM_HAS_X11
  static const platform::DisplayBackend x11{"X", false, &openX11};
#endif
  static const std::vector<const platform::DisplayBackend*> backends{
#ifdef PLATFORM_HAS_X11
      &x11,
#endif
      &platform::headlessBackend(),
  };
  return platform::WindowManager::instance().chooseDisplay(backends, batch != FALSE) ? TRUE : FALSE;
}

void PlatformEndDisplay() { platform::WindowManager::instance().endDisplay(); }

BOOL PlatformRunHelper(int argc, char** argv, int* exitCode) {
#ifdef PLATFORM_HAS_X11
  if (argc >= 2 && std::strcmp(argv[1], platform::X11_KEEPER_MODE) == 0) {
    std::string whyNot;
    auto keeper = reinterpret_cast<int (*)(int, char**)>(
        platform::LoadableModule::symbol(platform::X11_MODULE_FILE, platform::X11_KEEPER_ENTRY, whyNot));
    *exitCode = keeper ? keeper(argc, argv) : 1;
    return TRUE;
  }
#endif
  (void)argc;
  (void)argv;
  (void)exitCode;
  return FALSE;
}
