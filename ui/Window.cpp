/*
 * Gives a container its own native window and answers what the window manager asks of it. The
 * constructor registers the shared class and stores the styles before it calls setParent, because
 * that leads to create, which reads those fields and hands the new handle to setWindow. Messages
 * that handleMessage does not answer go on to Container. Focus moves through the slot list, whose
 * index order is the traversal order.
 */
#include "ui/Window.h"

#include "lang/Exception.h"
#include "lang/String.h"
#include "lang/Synchronized.h"
#include "lang/Vector.h"
#include "platform/api/Kernel.h"
#include "platform/api/User.h"
#include "ui/Dimension.h"
#include "ui/SlotList.h"
#include "ui/Toolkit.h"

namespace tamsa {

namespace {
// Leaves room for a suffix of 121 bytes beside the six of "tamsa-" and the ending null; wsprintfA
// does not check this.
constexpr int classNameSize = 128;
// SWP_NOZORDER makes SetWindowPos ignore the null insert-after handle, which would otherwise mean
// HWND_TOP and raise the window.
constexpr UINT flagsLocation = SWP_NOZORDER | SWP_NOSIZE;
constexpr UINT flagsSize = SWP_NOZORDER | SWP_NOMOVE;

// The name when this process registered the class before, else null.
const char* findRegisteredName(const char* name, int length) {
  Synchronized guard(registeredClassNames);
  const int last = registeredClassNames->lastIndex();
  for (int index = 0; index <= last; ++index) {
    auto* registered = static_cast<String*>(registeredClassNames->get(index));
    if (registered != nullptr && registered->equals(name, length)) {
      return registered->getBytes();
    }
  }
  return nullptr;
}
} // namespace

const char* registerWindowClass(const char* suffix, UINT classStyle, HICON icon, HCURSOR cursor, HBRUSH background) {
  char name[classNameSize];
  const int length = wsprintfA(name, "tamsa-%s", suffix);
  HMODULE module = GetModuleHandleA(nullptr);
  WNDCLASSA existing{};
  if (GetClassInfoA(module, name, &existing)) {
    // A class that exists but is not in the list was registered by other code, perhaps with
    // another procedure or style, so it is not reused.
    const char* registered = findRegisteredName(name, length);
    if (registered == nullptr) {
      throw new Exception("window regist error");
    }
    return registered;
  }

  WNDCLASSA windowClass{};
  windowClass.style = classStyle;
  windowClass.lpfnWndProc = &DefWindowProcA;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = module;
  windowClass.hIcon = icon;
  windowClass.hCursor = cursor;
  windowClass.hbrBackground = background;
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = name;
  if (RegisterClassA(&windowClass) == 0) {
    throw new Exception("can't register");
  }

  auto* registered = new String(name);
  // Held across lastIndex and set, so two threads cannot append at the same index.
  Synchronized guard(registeredClassNames);
  registeredClassNames->set(registeredClassNames->lastIndex() + 1, registered);
  // The name buffer ends with this call, so the answer is the listed String's bytes, valid until
  // shutDownToolkit releases it.
  return registered->getBytes();
}

Window::Window(Container* parent, DWORD extendedStyle, DWORD style)
    : m_className(nullptr), m_extendedStyle(0), m_style(0), m_focusList(nullptr), m_alwaysOnTop(false) {
  HCURSOR cursor = LoadCursorA(nullptr, IDC_ARROW);
  HBRUSH background = GetSysColorBrush(COLOR_BTNFACE);
  m_className = registerWindowClass("Window", 0, nullptr, cursor, background);
  m_alwaysOnTop = false;
  m_extendedStyle = extendedStyle;
  m_style = style;
  // The handle is still 0, so this creates the native window with Window's create, also for a
  // Frame under construction.
  setParent(parent);
  // The list is null until here, so addFocusable must not be reached while setParent runs.
  m_focusList = new SlotList();
}

Window::~Window() {
  DestroyWindow(getHandle());
  delete m_focusList;
}

int Window::create() {
  Container* parent = getParent();
  HWND handle = CreateWindowExA(m_extendedStyle, m_className, nullptr, m_style, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, parent != nullptr ? parent->getHandle() : nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
  return static_cast<int>(setWindow(handle));
}

LRESULT Window::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_GETMINMAXINFO: {
    auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
    const int frameWidth = getFrameWidth();
    const int frameHeight = getFrameHeight();
    Dimension* minimum = getMinimumSize();
    // Copied out before getMaximumSize runs, so the minimum no longer depends on the Dimension
    // object.
    const int minimumWidth = minimum->width;
    const int minimumHeight = minimum->height;
    Dimension* maximum = getMaximumSize();
    // With a frame width of 8 and layout widths of 100 to 400, dragging is held between 108 and
    // 408.
    limits->ptMinTrackSize = POINT{frameWidth + minimumWidth, frameHeight + minimumHeight};
    limits->ptMaxTrackSize = POINT{frameWidth + maximum->width, frameHeight + maximum->height};
    limits->ptMaxSize = limits->ptMaxTrackSize;
    limits->ptMaxPosition = POINT{0, 0};
    return 0;
  }
  case WM_CLOSE:
    setVisible(false);
    ShowWindow(getHandle(), SW_HIDE);
    return 0;
  default:
    return Container::handleMessage(message, wParam, lParam);
  }
}

int Window::setLocation(int x, int y) {
  if (m_alwaysOnTop) {
    return SetWindowPos(getHandle(), HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE);
  }
  return SetWindowPos(getHandle(), nullptr, x, y, 0, 0, flagsLocation);
}

int Window::setSize(int width, int height) {
  if (m_alwaysOnTop) {
    return SetWindowPos(getHandle(), HWND_TOPMOST, 0, 0, width, height, SWP_NOMOVE);
  }
  return SetWindowPos(getHandle(), nullptr, 0, 0, width, height, flagsSize);
}

void Window::addFocusable(Component* component) { m_focusList->add(component); }

void Window::removeFocusable(Component* component) { m_focusList->remove(component); }

void Window::transferFocus(Component* component, bool forward) {
  const int last = m_focusList->lastIndex();
  int index = m_focusList->indexOf(component);
  if (index < 0) {
    // An unlisted component counts as standing past the end: forward then wraps to the first
    // entry, backward begins at the last.
    index = last + 1;
  }
  Component* found = nullptr;
  if (forward) {
    for (int i = index + 1; i <= last && found == nullptr; ++i) {
      found = static_cast<Component*>(m_focusList->get(i));
    }
    if (found == nullptr) {
      // Wraps to the start. With A at 0, index 1 freed and C at 2, moving on from C lands on A; a
      // sole entry finds itself, and the focus is left alone.
      for (int i = 0; i <= last && found == nullptr; ++i) {
        found = static_cast<Component*>(m_focusList->get(i));
      }
      if (found == component) {
        return;
      }
    }
  } else {
    for (int i = index - 1; i >= 0 && found == nullptr; --i) {
      found = static_cast<Component*>(m_focusList->get(i));
    }
    if (found == nullptr) {
      for (int i = last; i >= 0 && found == nullptr; --i) {
        found = static_cast<Component*>(m_focusList->get(i));
      }
      if (found == component) {
        return;
      }
    }
  }
  if (found != nullptr) {
    SetFocus(found->getHandle());
  }
}

// Zero makes the size limits equal to the layout's sizes; a subclass whose window has borders or a
// title can override both methods.
int Window::getFrameHeight() { return 0; }

int Window::getFrameWidth() { return 0; }

} // namespace tamsa
