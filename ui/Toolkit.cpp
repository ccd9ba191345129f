#include "ui/Toolkit.h"

#include "lang/String.h"
#include "lang/Synchronized.h"
#include "lang/Vector.h"
#include "platform/api/Gdi.h"
#include "platform/api/User.h"
#include "ui/BorderLayout.h"
#include "ui/Color.h"
#include "ui/Dimension.h"
#include "ui/Font.h"
#include "ui/StringArray.h"

namespace tamsa {

LPSTR commandLine = nullptr;
int showCommand = 0;
String** arguments = nullptr;
HWND mainWindowHandle = nullptr;
int exitCode = 0;

// The objects below are made by dynamic initialisation in the order they are defined in this
// file, which is the order the toolkit needs; nothing outside this file uses them before the
// program entry runs. Making defaultFont calls the drawing interface, which is usable from static
// initialisation on.
Vector* exitHandlers = new Vector();
Vector* registeredClassNames = new Vector();
Font* defaultFont = new Font(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), GetDesktopWindow());

Color* const Color::white = new Color(RGB(255, 255, 255));
Color* const Color::black = new Color(RGB(0, 0, 0));
Color* const Color::green = new Color(RGB(0, 255, 0));
Color* const Color::blue = new Color(RGB(0, 0, 255));
Color* const Color::red = new Color(RGB(255, 0, 0));
Color* const Color::gray = new Color(RGB(128, 128, 128));

Object* const BorderLayout::NORTH = new Object();
Object* const BorderLayout::SOUTH = new Object();
Object* const BorderLayout::EAST = new Object();
Object* const BorderLayout::WEST = new Object();
Object* const BorderLayout::CENTER = new Object();
Dimension* const BorderLayout::ZERO_SIZE = new Dimension(0, 0);

void addExitHandler(ExitHandler handler) {
  Synchronized guard(exitHandlers);
  exitHandlers->set(exitHandlers->lastIndex() + 1, reinterpret_cast<void*>(handler));
}

void shutDownToolkit() {
  {
    Synchronized guard(exitHandlers);
    const int last = exitHandlers->lastIndex();
    for (int index = 0; index <= last; ++index) {
      auto handler = reinterpret_cast<ExitHandler>(exitHandlers->get(index));
      if (handler != nullptr) {
        handler();
      }
    }
  }

  StringArray::release(arguments);
  arguments = nullptr;

  HMODULE module = GetModuleHandleA(nullptr);
  const int last = registeredClassNames->lastIndex();
  for (int index = 0; index <= last; ++index) {
    auto* name = static_cast<String*>(registeredClassNames->get(index));
    if (name != nullptr) {
      UnregisterClassA(name->getBytes(), module);
      name->release();
      registeredClassNames->set(index, nullptr);
    }
  }

  delete defaultFont;
  defaultFont = nullptr;
  delete registeredClassNames;
  registeredClassNames = nullptr;
  delete exitHandlers;
  exitHandlers = nullptr;
}

} // namespace tamsa
