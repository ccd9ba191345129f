/*
 * Ties a Component to a native window by subclassing it. setWindow stores the object in the
 * window's user data and installs sharedWindowProcedure, which finds the object again through
 * fromHandle and calls handleMessage. That either consumes the message or hands it to the window's
 * previous procedure. Handlers such as processMouseEvent and paint do nothing unless overridden.
 * The event objects are refilled for each message, so a handler must copy what it wants to keep.
 */
#include "ui/Component.h"

#include <memory>

#include "lang/ApiException.h"
#include "lang/Exception.h"
#include "lang/String.h"
#include "platform/api/Kernel.h"
#include "platform/api/Shell.h"
#include "platform/api/User.h"
#include "ui/Container.h"
#include "ui/Dimension.h"
#include "ui/DropEvent.h"
#include "ui/Font.h"
#include "ui/GdiGraphics.h"
#include "ui/KeyEvent.h"
#include "ui/MouseEvent.h"
#include "ui/Rectangle.h"
#include "ui/StringArray.h"
#include "ui/Toolkit.h"

namespace tamsa {

namespace {
// SWP_NOSIZE and SWP_NOMOVE make SetWindowPos ignore the zeros that setLocation and setSize pass;
// SWP_NOZORDER does the same for the null window to insert after.
constexpr UINT flagsLocation = SWP_NOZORDER | SWP_NOSIZE;
constexpr UINT flagsSize = SWP_NOZORDER | SWP_NOMOVE;
constexpr UINT flagsBounds = SWP_NOZORDER;
constexpr int pathBufferSize = 260;
} // namespace

Component::Component()
    : m_handle(nullptr), m_clientSize(new Rectangle(0, 0, 0, 0)), m_parent(nullptr), m_minimumSize(new Dimension(0, 0)),
      m_preferredSize(new Dimension(0, 0)), m_maximumSize(new Dimension(MAXIMUM_EXTENT, MAXIMUM_EXTENT)),
      m_previousProcedure(nullptr), m_keyEvent(nullptr), m_mouseEvent(nullptr), m_dropEvent(nullptr),
      m_dropWanted(false), m_paintingEnabled(false), m_eraseBackground(true), m_visible(false) {}

Component::~Component() {
  delete m_clientSize;
  delete m_minimumSize;
  delete m_preferredSize;
  delete m_maximumSize;
  delete m_keyEvent;
  delete m_mouseEvent;
  delete m_dropEvent;
}

LRESULT Component::setWindow(HWND handle) {
  m_handle = handle;
  if (handle == nullptr) {
    throw new Exception("Component::setWindow hWnd == null");
  }
  // The user data must be set before the procedure: sharedWindowProcedure would otherwise find no
  // component and send messages to DefWindowProcA.
  SetWindowLongA(handle, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  // The previous procedure must be in place before the shared one can receive a message.
  m_previousProcedure = reinterpret_cast<WNDPROC>(GetWindowLongA(handle, GWL_WNDPROC));
  SetWindowLongA(handle, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&Component::sharedWindowProcedure));
  const LRESULT result = sendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(defaultFont->getHandle()), 0);
  if (m_dropWanted && m_dropEvent == nullptr) {
    DragAcceptFiles(handle, TRUE);
    m_dropEvent = new DropEvent();
  }
  return result;
}

Component* Component::fromHandle(HWND window) {
  return window == nullptr ? nullptr : reinterpret_cast<Component*>(GetWindowLongA(window, GWL_USERDATA));
}

LRESULT Component::sharedWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Component* component = fromHandle(window);
  if (component == nullptr) {
    return DefWindowProcA(window, message, wParam, lParam);
  }
  return component->handleMessage(message, wParam, lParam);
}

LRESULT Component::callPreviousProcedure(UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcA(m_previousProcedure, m_handle, message, wParam, lParam);
}

// A break passes the message on to the previous procedure; return 0 keeps it from there. A key
// press is reported and still passed on, so the native control also gets it, while reported mouse
// and drop messages end here.
LRESULT Component::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_SIZE:
    if (m_paintingEnabled) {
      InvalidateRect(m_handle, nullptr, TRUE);
      return 0;
    }
    break;
  case WM_PAINT:
    if (m_paintingEnabled) {
      paintUpdate();
      return 0;
    }
    break;
  case WM_ERASEBKGND:
    if (!m_eraseBackground) {
      return 0;
    }
    break;
  case WM_KEYDOWN:
    if (m_keyEvent != nullptr) {
      m_keyEvent->id = WM_KEYDOWN;
      m_keyEvent->keyCode = wParam;
      m_keyEvent->keyData = lParam;
      processKeyEvent(m_keyEvent);
    }
    break;
  case WM_MOUSEMOVE:
    if (m_mouseEvent != nullptr) {
      // The two low bits of wParam are MK_LBUTTON and MK_RBUTTON, so a move with either button
      // held is a drag.
      reportMouse((wParam & 3) != 0 ? MouseEvent::DRAG : MouseEvent::MOVE, wParam, lParam);
      return 0;
    }
    break;
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN:
    if (m_mouseEvent != nullptr) {
      reportMouse(MouseEvent::PRESSED, wParam, lParam);
      return 0;
    }
    break;
  case WM_LBUTTONUP:
  case WM_RBUTTONUP:
    if (m_mouseEvent != nullptr) {
      reportMouse(MouseEvent::RELEASED, wParam, lParam);
      return 0;
    }
    break;
  case WM_DROPFILES:
    if (m_dropEvent != nullptr) {
      receiveDrop(wParam);
      return 0;
    }
    break;
  default:
    break;
  }
  return callPreviousProcedure(message, wParam, lParam);
}

void Component::reportMouse(int kind, WPARAM wParam, LPARAM lParam) {
  m_mouseEvent->kind = kind;
  // The casts to SHORT keep the sign: a position just left of the client area arrives as 0xFFFF
  // and must become -1, not 65535.
  m_mouseEvent->x = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
  m_mouseEvent->y = static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)));
  m_mouseEvent->rightButton = static_cast<int>((wParam >> 1) & 1);
  processMouseEvent(m_mouseEvent);
}

void Component::receiveDrop(WPARAM dropHandle) {
  HDROP drop = reinterpret_cast<HDROP>(dropHandle);
  POINT point{};
  DragQueryPoint(drop, &point);
  const int count = static_cast<int>(DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0));
  String** files = StringArray::make(count < 0 ? 0 : count);
  char path[pathBufferSize];
  for (int i = 0; i < count; ++i) {
    // Emptied first, so that a failed query gives an empty string and not the previous path.
    path[0] = '\0';
    DragQueryFileA(drop, static_cast<UINT>(i), path, pathBufferSize);
    files[i] = new String(path);
  }
  // DragFinish frees the drop handle, so the point and all the paths must be read before it.
  DragFinish(drop);
  m_dropEvent->setFiles(files);
  m_dropEvent->x = point.x;
  m_dropEvent->y = point.y;
  processDropEvent(m_dropEvent);
}

void Component::paintUpdate() {
  PAINTSTRUCT record{};
  HDC context = BeginPaint(m_handle, &record);
  // EndPaint must follow BeginPaint even when paint throws.
  struct PaintEnd {
    HWND window;
    PAINTSTRUCT* record;
    ~PaintEnd() { EndPaint(window, record); }
  } paintEnd{m_handle, &record};
  const RECT& area = record.rcPaint;
  auto clip = std::make_unique<Rectangle>(area.left, area.top, area.right - area.left, area.bottom - area.top);
  // Locals are destroyed in reverse order, so the graphics object goes before the clip it was
  // given, and both go before EndPaint releases the context.
  auto graphics = std::make_unique<GdiGraphics>(context, clip.get());
  paint(graphics.get());
}

void Component::processKeyEvent(KeyEvent*) {}

void Component::processMouseEvent(MouseEvent*) {}

void Component::processDropEvent(DropEvent*) {}

void Component::paint(Graphics*) {}

int Component::setLocation(int x, int y) { return SetWindowPos(m_handle, nullptr, x, y, 0, 0, flagsLocation); }

int Component::setSize(int width, int height) {
  return SetWindowPos(m_handle, nullptr, 0, 0, width, height, flagsSize);
}

int Component::setBounds(int x, int y, int width, int height) {
  return SetWindowPos(m_handle, nullptr, x, y, width, height, flagsBounds);
}

Dimension* Component::getMinimumSize() { return m_minimumSize; }

Dimension* Component::getPreferredSize() { return m_preferredSize; }

Dimension* Component::getMaximumSize() { return m_maximumSize; }

bool Component::isFocusTraversable() { return false; }

// Without a window one is created, even for a null parent. An existing window moves to the new
// parent, or is closed when the parent is null; its handle is then forgotten, so a later call
// creates a window again.
void Component::setParent(Container* parent) {
  m_parent = parent;
  if (m_handle == nullptr) {
    create();
  } else if (parent != nullptr) {
    SetParent(m_handle, parent->getHandle());
  } else {
    sendMessage(WM_CLOSE, 0, 0);
    m_handle = nullptr;
  }
}

LRESULT Component::sendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  DWORD_PTR result = 0;
  // A zero return means failure or time-out and throws. The window's own answer comes back in
  // result, where 0 is an ordinary value.
  if (SendMessageTimeoutA(m_handle, message, wParam, lParam, SMTO_BLOCK, SEND_TIMEOUT, &result) == 0) {
    throw new ApiException();
  }
  return static_cast<LRESULT>(result);
}

void Component::setPreferredSize(int width, int height) {
  m_preferredSize->width = width;
  m_preferredSize->height = height;
  // The limits give way, not the new size: a minimum width of 80 drops to 50 when 50 is preferred.
  // This keeps minimum <= preferred <= maximum on both axes.
  if (m_minimumSize->width > width) {
    m_minimumSize->width = width;
  }
  if (m_minimumSize->height > height) {
    m_minimumSize->height = height;
  }
  if (m_maximumSize->width < width) {
    m_maximumSize->width = width;
  }
  if (m_maximumSize->height < height) {
    m_maximumSize->height = height;
  }
}

Rectangle* Component::getClientSize() {
  // Zeroed first, so a failed call gives a size of 0 by 0. The returned Rectangle belongs to the
  // component and the next call overwrites it.
  RECT rect{};
  GetClientRect(m_handle, &rect);
  m_clientSize->width = rect.right - rect.left;
  m_clientSize->height = rect.bottom - rect.top;
  return m_clientSize;
}

// The event object is also the switch: handleMessage reports keys only once it exists. Calling
// this again keeps the same object.
void Component::enableKeyEvents() {
  if (m_keyEvent == nullptr) {
    m_keyEvent = new KeyEvent();
  }
}

void Component::enableMouseEvents() {
  if (m_mouseEvent == nullptr) {
    m_mouseEvent = new MouseEvent();
  }
}

} // namespace tamsa
