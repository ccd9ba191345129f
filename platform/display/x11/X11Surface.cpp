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

constexpr long surfaceEvents = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                               ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

int sizeOf(LONG low, LONG high) { return std::max(1, static_cast<int>(high - low)); }

} // namespace

X11Surface::X11Surface(::Display* display, const X11Atoms& atoms, const SurfaceSetup& setup, Window owner,
                       bool useSharedMemory)
    : m_display(display), m_atoms(atoms), m_kind(setup.kind), m_owner(owner), m_position{setup.client.left, setup.client.top},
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

  XClassHint classHint;
  classHint.res_name = const_cast<char*>("zarnok-mirrors");
  classHint.res_class = const_cast<char*>(m_kind == SurfaceKind::TopLevel ? "tamsa-Window"
                                          : m_kind == SurfaceKind::Dialog ? "tamsa-Dialog"
                                                                          : "tamsa-Menu");
  XSizeHints sizeHints = {};
  sizeHints.flags = USPosition | USSize;
  sizeHints.x = setup.client.left;
  sizeHints.y = setup.client.top;
  sizeHints.width = width();
  sizeHints.height = height();
  XWMHints wmHints = {};
  wmHints.flags = InputHint | StateHint;
  wmHints.input = True;
  wmHints.initial_state = NormalState;
  XSetWMProperties(display, m_window, nullptr, nullptr, nullptr, 0, &sizeHints, &wmHints, &classHint);

  Atom protocols[] = {atoms.wmDeleteWindow, atoms.netWmPing};
  XSetWMProtocols(display, m_window, protocols, 2);
  long pid = ::getpid();
  XChangeProperty(display, m_window, atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  Atom type = m_kind == SurfaceKind::TopLevel ? atoms.netWmWindowTypeNormal
              : m_kind == SurfaceKind::Dialog ? atoms.netWmWindowTypeDialog
                                              : atoms.netWmWindowTypePopupMenu;
  XChangeProperty(display, m_window, atoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
  if (m_owner != None && m_kind != SurfaceKind::TopLevel)
    XSetTransientForHint(display, m_window, m_owner);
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
  XDestroyWindow(m_display, m_window);
}

void X11Surface::show() {
  XMapRaised(m_display, m_window);
  m_shown = true;
  if (m_kind == SurfaceKind::Menu)
    grabInput();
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
}

void X11Surface::mapped() {
  if (m_kind != SurfaceKind::Dialog)
    return;
  Window focus = None;
  int revert = 0;
  XGetInputFocus(m_display, &focus, &revert);
  if (focus == PointerRoot || (m_owner != None && focus == m_owner)) {
    X11ErrorTrap trap(m_display);
    XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
  }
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
  // Positions are the root's only when the window sits directly on it, or when a desktop window
  // manager sends them on purpose (a synthetic event).
  if (event.send_event || !m_framed)
    m_position = {event.x, event.y};
  if (event.width == width() && event.height == height())
    return false;
  m_image.resize(event.width, event.height, buttonFace);
  return true;
}

void X11Surface::reparented(Window parent) { m_framed = parent != DefaultRootWindow(m_display); }

void X11Surface::setTitle(std::string_view utf8) {
  auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  int length = static_cast<int>(utf8.size());
  for (Atom property : {static_cast<Atom>(XA_WM_NAME), m_atoms.netWmName, static_cast<Atom>(XA_WM_ICON_NAME),
                        m_atoms.netWmIconName})
    XChangeProperty(m_display, m_window, property, m_atoms.utf8String, 8, PropModeReplace, bytes, length);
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
  if (left >= right || top >= bottom || sourceWidth <= 0)
    return;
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
