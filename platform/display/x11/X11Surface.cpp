#include "platform/display/x11/X11Surface.h"

#include "platform/display/x11/X11ErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>
#include <unistd.h>

namespace platform {

namespace {

// COLOR_BTNFACE: what a surface shows before the window manager first presents it.
constexpr std::uint32_t buttonFace = 0xF0F0F0;

constexpr long surfaceEvents = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                               ButtonReleaseMask | PointerMotionMask | PropertyChangeMask;

int sizeOf(LONG low, LONG high) { return std::max(1, static_cast<int>(high - low)); }

} // namespace

X11Surface::X11Surface(::Display* display, const X11Atoms& atoms, const SurfaceSetup& setup, Window owner,
                       bool useSharedMemory)
    : m_display(display), m_atoms(atoms), m_kind(setup.kind),
      m_owner(owner), m_position{setup.client.left, setup.client.top},
      m_image(display, useSharedMemory, sizeOf(setup.client.left, setup.client.right),
              sizeOf(setup.client.top, setup.client.bottom), buttonFace) {
  XSetWindowAttributes attributes = {};
  // No background: the server leaves exposed parts alone, and the copy kept here repaints them.
  attributes.background_pixmap = None;
  attributes.bit_gravity = NorthWestGravity;
  attributes.event_mask = surfaceEvents;
  attributes.override_redirect = m_kind == SurfaceKind::Menu;
  attributes.save_under = m_kind == SurfaceKind::Menu;
  m_window = XCreateWindow(display, DefaultRootWindow(display), setup.client.left, setup.client.top,
                           static_cast<unsigned>(width()), static_cast<unsigned>(height()), 0, CopyFromParent,
                           InputOutput, CopyFromParent,
                           CWBackPixmap | CWBitGravity | CWEventMask | CWOverrideRedirect | CWSaveUnder, &attributes);
  m_gc = XCreateGC(display, m_window, 0, nullptr);

  // One class for every window of the program, the desktop entry's StartupWMClass, so that a
  // taskbar groups them under its menu entry; the instance names tell the kinds apart for X
  // resources and for other clients, as the main window's name is the program's.
  XClassHint classHint;
  classHint.res_name = const_cast<char*>(m_kind == SurfaceKind::TopLevel ? "zarnok-mirrors"
                                         : m_kind == SurfaceKind::Dialog ? "zarnok-mirrors-dialog"
                                                                         : "zarnok-mirrors-menu");
  classHint.res_class = const_cast<char*>("Zarnok-mirrors");
  // No USPosition: that would tell the desktop the user chose the place. PPosition only when the
  // program chose it; with static gravity the position is the client area's, frame or not.
  XSizeHints sizeHints = {};
  sizeHints.flags = PSize | PMinSize | PWinGravity | (setup.positioned ? PPosition : 0);
  sizeHints.x = setup.client.left;
  sizeHints.y = setup.client.top;
  sizeHints.width = width();
  sizeHints.height = height();
  sizeHints.min_width = std::max<int>(1, setup.minimum.cx);
  sizeHints.min_height = std::max<int>(1, setup.minimum.cy);
  sizeHints.win_gravity = StaticGravity;
  if (setup.fixedSize) {
    sizeHints.flags |= PMaxSize;
    sizeHints.min_width = sizeHints.max_width = width();
    sizeHints.min_height = sizeHints.max_height = height();
  }
  XWMHints wmHints = {};
  wmHints.flags = InputHint | StateHint;
  wmHints.input = True;
  wmHints.initial_state = NormalState;
  XSetWMProperties(display, m_window, nullptr, nullptr, nullptr, 0, &sizeHints, &wmHints, &classHint);

  Atom protocols[] = {atoms.wmDeleteWindow, atoms.wmTakeFocus, atoms.netWmPing};
  XSetWMProtocols(display, m_window, protocols, static_cast<int>(std::size(protocols)));
  if (setup.fixedSize) {
    // A fixed-size window offers moving and closing only: no resize border, no maximize or
    // minimize button (a dialog is minimized with its owner, never alone).
    enum : long { functions = 1, decorations = 2, functionMove = 4, functionClose = 32 };
    enum : long { decorBorder = 2, decorTitle = 8, decorMenu = 16 };
    long motif[5] = {functions | decorations, functionMove | functionClose, decorBorder | decorTitle | decorMenu, 0, 0};
    XChangeProperty(display, m_window, atoms.motifWmHints, atoms.motifWmHints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(motif), 5);
  }
  long pid = ::getpid();
  XChangeProperty(display, m_window, atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  Atom type = m_kind == SurfaceKind::TopLevel ? atoms.netWmWindowTypeNormal
              : m_kind == SurfaceKind::Dialog ? atoms.netWmWindowTypeDialog
                                              : atoms.netWmWindowTypePopupMenu;
  XChangeProperty(display, m_window, atoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
  if (m_owner != None && m_kind != SurfaceKind::TopLevel) {
    XSetTransientForHint(display, m_window, m_owner);
  }
  if (m_kind == SurfaceKind::Dialog) {
    Atom state = atoms.netWmStateModal;
    XChangeProperty(display, m_window, atoms.netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&state), 1);
  }
}

X11Surface::~X11Surface() {
  if (m_grabbed) {
    XUngrabKeyboard(m_display, CurrentTime);
    XUngrabPointer(m_display, CurrentTime);
  }
  XFreeGC(m_display, m_gc);
  if (!m_destroyed) {
    XDestroyWindow(m_display, m_window);
  }
}

void X11Surface::show() {
  m_unmappedAsMinimized = false;
  XMapRaised(m_display, m_window);
  // The pixels follow the map at once, without waiting for the server's Expose; under a window
  // manager the window is not mapped yet and the Expose that comes later paints it.
  m_image.put(m_window, m_gc, 0, 0, width(), height());
  m_shown = true;
  if (m_kind == SurfaceKind::Menu) {
    grabInput();
  }
}

void X11Surface::grabInput() {
  // An override-redirect window is viewable as soon as the server has mapped it, which it does
  // before it handles these grabs.
  int pointer = XGrabPointer(m_display, m_window, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                             GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  int keyboard = XGrabKeyboard(m_display, m_window, False, GrabModeAsync, GrabModeAsync, CurrentTime);
  m_grabbed = pointer == GrabSuccess || keyboard == GrabSuccess;
}

void X11Surface::hide() {
  if (m_grabbed) {
    XUngrabKeyboard(m_display, CurrentTime);
    XUngrabPointer(m_display, CurrentTime);
    m_grabbed = false;
  }
  if (m_kind == SurfaceKind::Dialog && m_owner != None) {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    if (focus == m_window) {
      // The owner may be unmapped itself, which the server answers with an error.
      X11ErrorTrap trap(m_display);
      XSetInputFocus(m_display, m_owner, RevertToParent, CurrentTime);
    }
  }
  XUnmapWindow(m_display, m_window);
  m_shown = false;
  m_unmappedAsMinimized = false;
}

bool X11Surface::mapped() {
  bool restored = m_unmappedAsMinimized;
  if (restored) {
    m_unmappedAsMinimized = false;
    m_shown = true;
    m_state = SurfaceState::Normal;
  }
  if (m_kind != SurfaceKind::Dialog) {
    return restored;
  }
  Window focus = None;
  int revert = 0;
  XGetInputFocus(m_display, &focus, &revert);
  if (focus == PointerRoot || (m_owner != None && focus == m_owner)) {
    X11ErrorTrap trap(m_display);
    XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
  }
  return restored;
}

void X11Surface::place(const RECT& client) {
  int width = sizeOf(client.left, client.right);
  int height = sizeOf(client.top, client.bottom);
  XMoveResizeWindow(m_display, m_window, client.left, client.top, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
  m_image.resize(width, height, buttonFace);
  m_position = {client.left, client.top};
}

bool X11Surface::configured(const XConfigureEvent& event) {
  if (event.width == width() && event.height == height()) {
    return false;
  }
  m_image.resize(event.width, event.height, buttonFace);
  return true;
}

void X11Surface::locate() {
  int x = 0;
  int y = 0;
  Window child = None;
  X11ErrorTrap trap(m_display);
  if (XTranslateCoordinates(m_display, m_window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child)) {
    m_position = {x, y};
  }
}

namespace {

// A window property of 32-bit items, as longs.
std::vector<long> longsOf(::Display* display, Window window, Atom property) {
  std::vector<long> values;
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  X11ErrorTrap trap(display);
  if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type, &format, &count, &remaining,
                         &data) == Success &&
      data != nullptr) {
    if (format == 32) {
      values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    }
    XFree(data);
  }
  trap.endAnswered();
  return values;
}

// ICCCM WM_STATE values.
constexpr long withdrawnState = 0;
constexpr long iconicState = 3;

} // namespace

bool X11Surface::readState() {
  if (m_kind == SurfaceKind::Menu || m_unmappedAsMinimized) {
    return false;
  }
  std::vector<long> wmState = longsOf(m_display, m_window, m_atoms.wmState);
  // A withdrawn window (hidden by the program) keeps the state it had.
  if (!wmState.empty() && wmState[0] == withdrawnState) {
    return false;
  }
  SurfaceState state = SurfaceState::Normal;
  if (!wmState.empty() && wmState[0] == iconicState) {
    state = SurfaceState::Minimized;
  } else {
    std::vector<long> netState = longsOf(m_display, m_window, m_atoms.netWmState);
    auto has = [&](Atom atom) {
      return std::find(netState.begin(), netState.end(), static_cast<long>(atom)) != netState.end();
    };
    if (has(m_atoms.netWmStateMaximizedVert) && has(m_atoms.netWmStateMaximizedHorz)) {
      state = SurfaceState::Maximized;
    }
  }
  if (state == m_state) {
    return false;
  }
  m_state = state;
  return true;
}

void X11Surface::requestState(SurfaceState state, bool managed) {
  Window root = DefaultRootWindow(m_display);
  if (!managed) {
    if (state == SurfaceState::Minimized && m_shown) {
      XUnmapWindow(m_display, m_window);
      m_unmappedAsMinimized = true;
    } else if (state != SurfaceState::Minimized && m_unmappedAsMinimized) {
      m_unmappedAsMinimized = false;
      XMapRaised(m_display, m_window);
    }
    m_state = state;
    return;
  }
  if (state == SurfaceState::Minimized) {
    XIconifyWindow(m_display, m_window, DefaultScreen(m_display));
    return;
  }
  if (m_state == SurfaceState::Minimized) {
    XMapRaised(m_display, m_window); // ICCCM: mapping an iconic window makes it normal again
  }
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = m_window;
  event.xclient.message_type = m_atoms.netWmState;
  event.xclient.format = 32;
  event.xclient.data.l[0] = state == SurfaceState::Maximized ? 1 : 0; // add or remove
  event.xclient.data.l[1] = static_cast<long>(m_atoms.netWmStateMaximizedVert);
  event.xclient.data.l[2] = static_cast<long>(m_atoms.netWmStateMaximizedHorz);
  event.xclient.data.l[3] = 1; // asked by an application
  XSendEvent(m_display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void X11Surface::beginMoveOrSize(bool size) {
  Window root = DefaultRootWindow(m_display);
  int rootX = 0;
  int rootY = 0;
  int x = 0;
  int y = 0;
  unsigned int buttons = 0;
  Window under = None;
  Window child = None;
  XQueryPointer(m_display, m_window, &under, &child, &rootX, &rootY, &x, &y, &buttons);
  // The keyboard variants: the window manager takes the keyboard and moves or sizes with the arrows.
  constexpr long sizeKeyboard = 9;
  constexpr long moveKeyboard = 10;
  XUngrabPointer(m_display, CurrentTime);
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = m_window;
  event.xclient.message_type = m_atoms.netWmMoveResize;
  event.xclient.format = 32;
  event.xclient.data.l[0] = rootX;
  event.xclient.data.l[1] = rootY;
  event.xclient.data.l[2] = size ? sizeKeyboard : moveKeyboard;
  event.xclient.data.l[3] = 0;
  event.xclient.data.l[4] = 1;
  XSendEvent(m_display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void X11Surface::setTitle(std::string_view utf8) {
  auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  int length = static_cast<int>(utf8.size());
  for (Atom property :
       {static_cast<Atom>(XA_WM_NAME), m_atoms.netWmName, static_cast<Atom>(XA_WM_ICON_NAME), m_atoms.netWmIconName}) {
    XChangeProperty(m_display, m_window, property, m_atoms.utf8String, 8, PropModeReplace, bytes, length);
  }
}

void X11Surface::setIcon(int width, int height, const std::vector<std::uint32_t>& argb) {
  // Format 32 property data is handed over as longs, whatever their width.
  std::vector<long> data;
  data.reserve(argb.size() + 2);
  data.push_back(width);
  data.push_back(height);
  data.insert(data.end(), argb.begin(), argb.end());
  XChangeProperty(m_display, m_window, m_atoms.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
}

void X11Surface::present(const RECT& area, const std::vector<std::uint32_t>& pixels) {
  int sourceWidth = static_cast<int>(area.right - area.left);
  int left = std::max(0, static_cast<int>(area.left));
  int top = std::max(0, static_cast<int>(area.top));
  int right = std::min(width(), static_cast<int>(area.right));
  int bottom = std::min(height(), static_cast<int>(area.bottom));
  if (left >= right || top >= bottom || sourceWidth <= 0) {
    return;
  }
  for (int y = top; y < bottom; ++y) {
    auto source = pixels.begin() + static_cast<std::ptrdiff_t>(y - area.top) * sourceWidth + (left - area.left);
    std::copy_n(source, right - left, m_image.row(y) + left);
  }
  m_image.put(m_window, m_gc, left, top, right, bottom);
}

void X11Surface::repaint(const RECT& area) {
  m_image.put(m_window, m_gc, static_cast<int>(area.left), static_cast<int>(area.top), static_cast<int>(area.right),
              static_cast<int>(area.bottom));
}

} // namespace platform
