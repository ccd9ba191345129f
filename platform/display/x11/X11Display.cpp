#include "platform/display/x11/X11Display.h"

#include "platform/display/x11/X11ClipboardHandover.h"
#include "platform/kernel/CodePage.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace {

// How long a clipboard manager may take to save the text when the program ends.
constexpr std::chrono::milliseconds clipboardManagerLimit{3000};

} // namespace

std::unique_ptr<Display> makeX11Display(DisplaySink& sink, std::string& whyNot) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    whyNot = "DISPLAY is not set";
    return nullptr;
  }
  std::unique_ptr<X11Connection> connection = X11Connection::open(name);
  if (connection == nullptr) {
    whyNot = std::string("cannot open the X display \"") + name + "\"";
    return nullptr;
  }
  return std::make_unique<X11Display>(std::move(connection), sink);
}

X11Display::X11Display(std::unique_ptr<X11Connection> connection, DisplaySink& sink)
    : m_connection(std::move(connection)), m_sink(sink), m_atoms(m_connection->display()) {
  ::Display* display = m_connection->display();
  m_screenSize = {DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
  m_sharedMemory = XShmQueryExtension(display) == True;
  m_clipboard = std::make_unique<X11Clipboard>(display, m_atoms);
  // Keys held down then repeat as presses alone, which tells a repeat from a new press.
  XkbSetDetectableAutoRepeat(display, True, nullptr);
  wireEvents();
  m_connection->start();
}

X11Display::~X11Display() {
  // The thread ends first: after that this thread may free the surfaces' X resources.
  m_connection->stop();
  m_surfaces.clear();
  m_clipboard.reset();
}

void X11Display::wireEvents() {
  struct Route {
    int type;
    void (X11Display::*handler)(XEvent&);
  };
  static constexpr Route routes[] = {
      {Expose, &X11Display::onExpose},           {ConfigureNotify, &X11Display::onConfigure},
      {MapNotify, &X11Display::onMap},           {ReparentNotify, &X11Display::onReparent},
      {DestroyNotify, &X11Display::onDestroy},   {ClientMessage, &X11Display::onClientMessage},
      {KeyPress, &X11Display::onKey},            {KeyRelease, &X11Display::onKey},
      {ButtonPress, &X11Display::onButton},      {ButtonRelease, &X11Display::onButton},
      {MotionNotify, &X11Display::onMotion},     {MappingNotify, &X11Display::onMappingChange},
  };
  for (const Route& route : routes)
    m_connection->setHandler(route.type, [this, handler = route.handler](XEvent& event) { (this->*handler)(event); });
  m_connection->setHandler(SelectionRequest,
                           [this](XEvent& event) { m_clipboard->handleSelectionRequest(event.xselectionrequest); });
  m_connection->setHandler(SelectionClear,
                           [this](XEvent& event) { m_clipboard->handleSelectionClear(event.xselectionclear); });
  m_connection->setHandler(PropertyNotify,
                           [this](XEvent& event) { m_clipboard->handlePropertyNotify(event.xproperty); });
  m_connection->setLostHandler([this] { onConnectionLost(); });
}

bool X11Display::createSurface(HWND surface, const SurfaceSetup& setup) {
  SurfaceSetup utf8Setup = setup;
  utf8Setup.title = CodePage::toUtf8(setup.title);
  bool created = false;
  bool ran = m_connection->call([&] {
    if (m_surfaces.count(surface) != 0)
      return;
    Window owner = None;
    if (auto found = m_surfaces.find(setup.owner); setup.owner != nullptr && found != m_surfaces.end())
      owner = found->second->window();
    auto made = std::make_unique<X11Surface>(m_connection->display(), m_atoms, utf8Setup, owner, m_sharedMemory);
    made->setTitle(utf8Setup.title);
    m_handles[made->window()] = surface;
    m_surfaces[surface] = std::move(made);
    created = true;
  });
  return ran && created;
}

void X11Display::withSurface(HWND surface, std::function<void(X11Surface&)> action) {
  m_connection->post([this, surface, action = std::move(action)] {
    if (auto found = m_surfaces.find(surface); found != m_surfaces.end())
      action(*found->second);
  });
}

void X11Display::destroySurface(HWND surface) {
  m_connection->post([this, surface] {
    auto found = m_surfaces.find(surface);
    if (found == m_surfaces.end())
      return;
    if (found->second->isShown())
      found->second->hide();
    m_handles.erase(found->second->window());
    m_surfaces.erase(found);
  });
}

void X11Display::showSurface(HWND surface) {
  withSurface(surface, [](X11Surface& target) { target.show(); });
}

void X11Display::hideSurface(HWND surface) {
  withSurface(surface, [](X11Surface& target) { target.hide(); });
}

void X11Display::placeSurface(HWND surface, const RECT& client) {
  withSurface(surface, [client](X11Surface& target) { target.place(client); });
}

void X11Display::setTitle(HWND surface, std::string_view cp932) {
  withSurface(surface, [utf8 = CodePage::toUtf8(cp932)](X11Surface& target) { target.setTitle(utf8); });
}

void X11Display::setIcon(HWND surface, const PixelView& argb) {
  if (argb.pixels == nullptr || argb.width <= 0 || argb.height <= 0 || argb.stride < argb.width)
    return;
  std::vector<std::uint32_t> pixels;
  pixels.reserve(static_cast<std::size_t>(argb.width) * argb.height);
  for (int y = 0; y < argb.height; ++y) {
    const std::uint32_t* row = argb.pixels + static_cast<std::ptrdiff_t>(y) * argb.stride;
    pixels.insert(pixels.end(), row, row + argb.width);
  }
  withSurface(surface, [width = argb.width, height = argb.height, pixels = std::move(pixels)](X11Surface& target) {
    target.setIcon(width, height, pixels);
  });
}

void X11Display::present(HWND surface, const PixelView& view, const RECT& damage) {
  if (view.pixels == nullptr || view.stride < view.width)
    return;
  RECT area = {std::max<LONG>(0, damage.left), std::max<LONG>(0, damage.top), std::min<LONG>(view.width, damage.right),
               std::min<LONG>(view.height, damage.bottom)};
  if (area.left >= area.right || area.top >= area.bottom)
    return;
  std::size_t width = static_cast<std::size_t>(area.right - area.left);
  std::vector<std::uint32_t> pixels;
  pixels.reserve(width * static_cast<std::size_t>(area.bottom - area.top));
  for (LONG y = area.top; y < area.bottom; ++y) {
    const std::uint32_t* row = view.pixels + static_cast<std::ptrdiff_t>(y) * view.stride + area.left;
    pixels.insert(pixels.end(), row, row + width);
  }
  withSurface(surface, [area, pixels = std::move(pixels)](X11Surface& target) { target.present(area, pixels); });
}

void X11Display::setClipboardText(std::string_view cp932) {
  // The clipboard block ends in a NUL; the selection carries the text without it.
  std::string utf8 = CodePage::toUtf8(cp932.substr(0, cp932.find('\0')));
  m_connection->post([this, utf8 = std::move(utf8)]() mutable {
    if (m_clipboard != nullptr)
      m_clipboard->own(std::move(utf8), CurrentTime);
  });
}

void X11Display::keepClipboard() {
  m_connection->call([this] {
    // The keeper must hold nothing but the selection.
    m_handles.clear();
    m_surfaces.clear();
    if (m_clipboard == nullptr)
      return;
    X11ClipboardHandover handover(m_connection->display(), m_atoms, *m_clipboard);
    if (handover.run(clipboardManagerLimit) == X11ClipboardHandover::Outcome::KeeperStarted) {
      m_clipboard->abandonWindow();
      m_connection->giveAway();
    }
  });
}

Window X11Display::windowOf(HWND surface) {
  Window window = None;
  m_connection->call([&] {
    if (auto found = m_surfaces.find(surface); found != m_surfaces.end())
      window = found->second->window();
  });
  return window;
}

void X11Display::settle() {
  // The first round trip brings in the server's events; the second runs after the backend has
  // dispatched them and its requests have reached the server.
  for (int round = 0; round < 2; ++round)
    m_connection->call([this] { XSync(m_connection->display(), False); });
}

X11Surface* X11Display::surfaceOf(Window window, HWND& handle) {
  auto found = m_handles.find(window);
  if (found == m_handles.end())
    return nullptr;
  handle = found->second;
  return m_surfaces.at(handle).get();
}

void X11Display::onExpose(XEvent& event) {
  HWND handle = nullptr;
  if (X11Surface* surface = surfaceOf(event.xexpose.window, handle)) {
    const XExposeEvent& expose = event.xexpose;
    surface->repaint({expose.x, expose.y, expose.x + expose.width, expose.y + expose.height});
  }
}

void X11Display::onConfigure(XEvent& event) {
  HWND handle = nullptr;
  X11Surface* surface = surfaceOf(event.xconfigure.window, handle);
  if (surface == nullptr)
    return;
  POINT before = surface->position();
  if (surface->configured(event.xconfigure))
    m_sink.resized(handle, surface->width(), surface->height());
  POINT after = surface->position();
  if (after.x != before.x || after.y != before.y)
    m_sink.moved(handle, after.x, after.y);
}

void X11Display::onMap(XEvent& event) {
  HWND handle = nullptr;
  if (X11Surface* surface = surfaceOf(event.xmap.window, handle))
    surface->mapped();
}

void X11Display::onReparent(XEvent& event) {
  HWND handle = nullptr;
  if (X11Surface* surface = surfaceOf(event.xreparent.window, handle))
    surface->reparented(event.xreparent.parent);
}

void X11Display::onDestroy(XEvent& event) { m_clipboard->handleDestroyNotify(event.xdestroywindow); }

void X11Display::onClientMessage(XEvent& event) {
  XClientMessageEvent& message = event.xclient;
  HWND handle = nullptr;
  X11Surface* surface = surfaceOf(message.window, handle);
  if (surface == nullptr || message.message_type != m_atoms.wmProtocols || message.format != 32)
    return;
  Atom protocol = static_cast<Atom>(message.data.l[0]);
  if (protocol == m_atoms.wmDeleteWindow) {
    m_sink.closeRequested(handle);
  } else if (protocol == m_atoms.netWmPing) {
    // The desktop's window manager checks that the program still answers.
    Window root = DefaultRootWindow(m_connection->display());
    message.window = root;
    XSendEvent(m_connection->display(), root, False, SubstructureNotifyMask | SubstructureRedirectMask, &event);
  }
}

void X11Display::onKey(XEvent& event) {
  HWND handle = nullptr;
  if (surfaceOf(event.xkey.window, handle) == nullptr)
    return;
  if (std::optional<KeyInput> key = m_input.key(event.xkey))
    m_sink.keyboard(handle, *key);
  if (std::string typed = X11Input::characters(event.xkey); !typed.empty())
    m_sink.characters(handle, typed);
}

void X11Display::onButton(XEvent& event) {
  HWND handle = nullptr;
  if (surfaceOf(event.xbutton.window, handle) == nullptr)
    return;
  if (std::optional<MouseInput> mouse = X11Input::button(event.xbutton))
    m_sink.mouse(handle, mouse->message, mouse->x, mouse->y, mouse->keyState);
}

void X11Display::onMotion(XEvent& event) {
  ::Display* display = m_connection->display();
  // Only the last of a run of queued motions matters.
  if (XEventsQueued(display, QueuedAlready) > 0) {
    XEvent next;
    XPeekEvent(display, &next);
    if (next.type == MotionNotify && next.xmotion.window == event.xmotion.window)
      return;
  }
  HWND handle = nullptr;
  if (surfaceOf(event.xmotion.window, handle) == nullptr)
    return;
  MouseInput mouse = X11Input::motion(event.xmotion);
  m_sink.mouse(handle, mouse.message, mouse.x, mouse.y, mouse.keyState);
}

void X11Display::onMappingChange(XEvent& event) { XRefreshKeyboardMapping(&event.xmapping); }

void X11Display::onConnectionLost() {
  m_surfaces.clear();
  m_handles.clear();
  m_clipboard.reset();
  m_sink.connectionLost("the X server of display \"" + m_connection->name() + "\" closed the connection");
}

} // namespace platform
