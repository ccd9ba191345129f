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

bool hasDirectLayout(::Display* display, Visual* visual, int depth) {
  if (visual->c_class != TrueColor || visual->red_mask != 0xFF0000 || visual->green_mask != 0x00FF00 ||
      visual->blue_mask != 0x0000FF)
    return false;
  int count = 0;
  std::unique_ptr<XPixmapFormatValues, int (*)(void*)> formats(XListPixmapFormats(display, &count), XFree);
  for (int index = 0; index < count; ++index)
    if (formats.get()[index].depth == depth)
      return formats.get()[index].bits_per_pixel == 32;
  return false;
}

// One colour channel of 0x00RRGGBB (8 bits at `from`) placed into an arbitrary visual mask.
unsigned long channel(std::uint32_t pixel, int from, unsigned long mask) {
  if (mask == 0)
    return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0)
    ++shift;
  int bits = 0;
  while (((mask >> (shift + bits)) & 1) != 0)
    ++bits;
  unsigned long value = (pixel >> from) & 0xFF;
  value = bits >= 8 ? value << (bits - 8) : value >> (8 - bits);
  return (value << shift) & mask;
}

void resizeKeeping(std::vector<std::uint32_t>& pixels, int oldWidth, int oldHeight, int width, int height) {
  std::vector<std::uint32_t> resized(static_cast<std::size_t>(width) * height, buttonFace);
  int rows = std::min(oldHeight, height);
  int columns = std::min(oldWidth, width);
  for (int y = 0; y < rows; ++y)
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * oldWidth, columns,
                resized.begin() + static_cast<std::ptrdiff_t>(y) * width);
  pixels.swap(resized);
}

int sizeOf(LONG low, LONG high) { return std::max(1, static_cast<int>(high - low)); }

} // namespace

X11Surface::X11Surface(::Display* display, const X11Atoms& atoms, const SurfaceSpec& spec, Window owner)
    : m_display(display), m_atoms(atoms), m_kind(spec.kind), m_owner(owner),
      m_visual(DefaultVisual(display, DefaultScreen(display))), m_depth(DefaultDepth(display, DefaultScreen(display))),
      m_directPixels(hasDirectLayout(display, m_visual, m_depth)),
      m_width(sizeOf(spec.client.left, spec.client.right)), m_height(sizeOf(spec.client.top, spec.client.bottom)),
      m_position{spec.client.left, spec.client.top},
      m_pixels(static_cast<std::size_t>(m_width) * m_height, buttonFace) {
  XSetWindowAttributes attributes = {};
  // No background: the server leaves exposed parts alone, and the copy kept here repaints them.
  attributes.background_pixmap = None;
  attributes.bit_gravity = NorthWestGravity;
  attributes.event_mask = surfaceEvents;
  attributes.override_redirect = m_kind == SurfaceKind::Menu;
  attributes.save_under = m_kind == SurfaceKind::Menu;
  m_window = XCreateWindow(display, DefaultRootWindow(display), spec.client.left, spec.client.top,
                           static_cast<unsigned>(m_width), static_cast<unsigned>(m_height), 0, CopyFromParent,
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
  sizeHints.x = spec.client.left;
  sizeHints.y = spec.client.top;
  sizeHints.width = m_width;
  sizeHints.height = m_height;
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
  if (width != m_width || height != m_height) {
    resizeKeeping(m_pixels, m_width, m_height, width, height);
    m_width = width;
    m_height = height;
  }
  m_position = {client.left, client.top};
}

bool X11Surface::configured(const XConfigureEvent& event) {
  // Positions are the root's only when the window sits directly on it, or when a desktop window
  // manager sends them on purpose (a synthetic event).
  if (event.send_event || !m_framed)
    m_position = {event.x, event.y};
  if (event.width == m_width && event.height == m_height)
    return false;
  resizeKeeping(m_pixels, m_width, m_height, event.width, event.height);
  m_width = event.width;
  m_height = event.height;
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
  int right = std::min(m_width, static_cast<int>(area.right));
  int bottom = std::min(m_height, static_cast<int>(area.bottom));
  if (left >= right || top >= bottom || sourceWidth <= 0)
    return;
  for (int y = top; y < bottom; ++y) {
    auto source = pixels.begin() + static_cast<std::ptrdiff_t>(y - area.top) * sourceWidth + (left - area.left);
    std::copy_n(source, right - left, m_pixels.begin() + static_cast<std::ptrdiff_t>(y) * m_width + left);
  }
  putImage(left, top, right, bottom);
}

void X11Surface::repaint(const RECT& area) {
  putImage(std::max(0, static_cast<int>(area.left)), std::max(0, static_cast<int>(area.top)),
           std::min(m_width, static_cast<int>(area.right)), std::min(m_height, static_cast<int>(area.bottom)));
}

void X11Surface::putImage(int left, int top, int right, int bottom) {
  if (left >= right || top >= bottom)
    return;
  auto width = static_cast<unsigned>(right - left);
  auto height = static_cast<unsigned>(bottom - top);
  if (m_directPixels) {
    // The kept copy already has the server's pixel layout: describe it and put the part.
    XImage image = {};
    image.width = m_width;
    image.height = m_height;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(m_pixels.data());
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = m_depth;
    image.bytes_per_line = m_width * 4;
    image.bits_per_pixel = 32;
    image.red_mask = m_visual->red_mask;
    image.green_mask = m_visual->green_mask;
    image.blue_mask = m_visual->blue_mask;
    if (XInitImage(&image) != 0)
      XPutImage(m_display, m_window, m_gc, &image, left, top, left, top, width, height);
    return;
  }
  // Any other visual: convert pixel by pixel into an image that Xlib lays out for the server.
  XImage* image = XCreateImage(m_display, m_visual, static_cast<unsigned>(m_depth), ZPixmap, 0, nullptr, width,
                               height, 32, 0);
  if (image == nullptr)
    return;
  std::vector<char> data(static_cast<std::size_t>(image->bytes_per_line) * height);
  image->data = data.data();
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      std::uint32_t pixel = m_pixels[static_cast<std::size_t>(top + y) * m_width + left + x];
      unsigned long value = channel(pixel, 16, m_visual->red_mask) | channel(pixel, 8, m_visual->green_mask) |
                            channel(pixel, 0, m_visual->blue_mask);
      XPutPixel(image, static_cast<int>(x), static_cast<int>(y), value);
    }
  }
  XPutImage(m_display, m_window, m_gc, image, 0, 0, left, top, width, height);
  image->data = nullptr;
  XDestroyImage(image);
}

} // namespace platform
