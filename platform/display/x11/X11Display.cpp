/*
 * Carries the program's window requests to an X server and the server's events back to a sink.
 * Requests become tasks for the connection's backend thread, which finds the surface by its HWND
 * in m_surfaces; events go the other way, from the window through m_handles to the HWND, and reach
 * the sink on that same thread. While the thread runs, both maps, the input method and the
 * clipboard are used there alone, so they need no lock. Calls that need an answer wait for the
 * backend; posted ones return at once and do nothing if the connection has ended.
 */
#include "platform/display/x11/X11Display.h"

#include "platform/display/x11/X11ClipboardHandover.h"
#include "platform/display/x11/X11ErrorTrap.h"
#include "platform/display/x11/X11Resources.h"
#include "platform/kernel/CodePage.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <cstdlib>

namespace platform {

// An empty DISPLAY counts as unset. whyNot is written on the two failure paths alone, and a
// display that is returned already has its backend thread running.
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

// Runs on the creator's thread, which may use Xlib directly until the connection is started at the
// end. The clipboard must exist before that, because its event handlers use it without a null
// check.
X11Display::X11Display(std::unique_ptr<X11Connection> connection, DisplaySink& sink)
    : m_connection(std::move(connection)), m_sink(sink), m_atoms(m_connection->display()) {
  ::Display* display = m_connection->display();
  m_screenSize = {DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
  m_sharedMemory = XShmQueryExtension(display) == True;
  m_dotsPerInch = X11Resources::dotsPerInch(display);
  m_clipboard = std::make_unique<X11Clipboard>(display, m_atoms);
  // Keys held down then repeat as presses alone, which tells a repeat from a new press.
  XkbSetDetectableAutoRepeat(display, True, nullptr);
  // The input method opens after the first frame (openInputMethod): opening it reads the locale's
  // compose table or waits for its server, which took most of the time before the window showed.
  wireEvents();
  // Last, because the backend thread reads the handler table, the filter and the timer without a
  // lock, and owns the Display from here on.
  m_connection->start();
}

// Must not run on the backend thread, since stop joins it.
X11Display::~X11Display() {
  // The thread ends first: after that this thread may free the surfaces' X resources.
  m_connection->stop();
  // Freed by hand while m_connection still holds the Display open. After a lost connection these
  // are empty already, because onConnectionLost has cleared them on the backend thread.
  m_inputMethod.reset();
  m_surfaces.clear();
  m_clipboard.reset();
  // Null after a lost connection; the cursors went with it then.
  if (::Display* display = m_connection->display()) {
    for (Cursor pointer : m_pointers) {
      if (pointer != None) {
        XFreeCursor(display, pointer);
      }
    }
  }
}

// Fills the connection's table, which holds one handler for each event type. The handlers capture
// `this`, which stays valid because the destructor ends the thread before any member goes.
void X11Display::wireEvents() {
  struct Route {
    int type;
    void (X11Display::*handler)(XEvent&);
  };
  static constexpr Route routes[] = {
      {Expose, &X11Display::onExpose},         {ConfigureNotify, &X11Display::onConfigure},
      {MapNotify, &X11Display::onMap},         {ReparentNotify, &X11Display::onReparent},
      {DestroyNotify, &X11Display::onDestroy}, {ClientMessage, &X11Display::onClientMessage},
      {KeyPress, &X11Display::onKey},          {KeyRelease, &X11Display::onKey},
      {ButtonPress, &X11Display::onButton},    {ButtonRelease, &X11Display::onButton},
      {MotionNotify, &X11Display::onMotion},   {MappingNotify, &X11Display::onMappingChange},
  };
  for (const Route& route : routes) {
    m_connection->setHandler(route.type, [this, handler = route.handler](XEvent& event) { (this->*handler)(event); });
  }
  m_connection->setHandler(SelectionRequest,
                           [this](XEvent& event) { m_clipboard->handleSelectionRequest(event.xselectionrequest); });
  m_connection->setHandler(SelectionClear,
                           [this](XEvent& event) { m_clipboard->handleSelectionClear(event.xselectionclear); });
  m_connection->setHandler(PropertyNotify, [this](XEvent& event) { onProperty(event); });
  // An answer to a selection request that arrives before the input method is open is dropped.
  m_connection->setHandler(SelectionNotify, [this](XEvent& event) {
    if (m_inputMethod) {
      m_inputMethod->selectionNotify(event.xselection);
    }
  });
  // An event the input method takes for itself, such as a key that is part of a composition, never
  // reaches onKey or another handler.
  m_connection->setFilter([this](XEvent& event) { return m_inputMethod && m_inputMethod->filter(event); });
  m_connection->setLostHandler([this] { onConnectionLost(); });
  // A requestor that stops asking for the pieces of a transfer is forgotten at its deadline, and
  // the input method opens at its time (openInputMethodLater).
  m_connection->setTimer([this]() -> std::optional<std::chrono::steady_clock::time_point> {
    auto now = std::chrono::steady_clock::now();
    if (m_inputMethodDue && now >= *m_inputMethodDue) {
      // Cleared before the task is posted, so that the next round of the loop does not post the
      // opening a second time.
      m_inputMethodDue.reset();
      // As a task, not here just before the loop waits: the events Xlib reads while the method
      // opens are dispatched after a task, and would wait in its queue behind a wait on the socket.
      m_connection->post([this] { openInputMethod(); });
    }
    std::optional<std::chrono::steady_clock::time_point> next =
        m_clipboard != nullptr ? m_clipboard->expireTransfers(now) : std::nullopt;
    // The loop sleeps until the earlier of the two times: with a transfer expiring in 400 ms and
    // the input method due in 150 ms, it wakes after 150.
    if (m_inputMethodDue && (!next || *m_inputMethodDue < *next)) {
      next = m_inputMethodDue;
    }
    return next;
  });
}

// Waits for the backend, so the lambda may capture locals by reference: call returns once the task
// has run or can no longer run. False when the connection has ended or the handle already has a
// surface, which is then left as it was.
bool X11Display::createSurface(HWND surface, const SurfaceSetup& setup) {
  SurfaceSetup utf8Setup = setup;
  utf8Setup.title = CodePage::toUtf8(setup.title);
  bool created = false;
  bool ran = m_connection->call([&] {
    if (m_surfaces.count(surface) != 0) {
      return;
    }
    Window owner = None;
    // A null owner, or one without a surface, gives a window without an owner rather than a
    // failure.
    if (auto found = m_surfaces.find(setup.owner); setup.owner != nullptr && found != m_surfaces.end()) {
      owner = found->second->window();
    }
    auto made = std::make_unique<X11Surface>(m_connection->display(), m_atoms, utf8Setup, owner, m_sharedMemory);
    made->setTitle(utf8Setup.title);
    // Before the input method is open there is nothing to attach to; openInputMethod then attaches
    // the top-level windows that exist by that time.
    if (setup.kind == SurfaceKind::TopLevel && m_inputMethod) {
      m_inputMethod->attach(made->window());
    }
    // The two maps must change together: surfaceOf looks a handle up with at(), which throws if
    // m_handles names a surface that m_surfaces lacks.
    m_handles[made->window()] = surface;
    m_surfaces[surface] = std::move(made);
    created = true;
  });
  return ran && created;
}

// The surface is looked up when the task runs, not when it is posted, so a request that follows
// the surface's destruction is skipped. The action runs after the caller has returned and must
// therefore own all the data it uses.
void X11Display::withSurface(HWND surface, std::function<void(X11Surface&)> action) {
  m_connection->post([this, surface, action = std::move(action)] {
    if (auto found = m_surfaces.find(surface); found != m_surfaces.end()) {
      action(*found->second);
    }
  });
}

// Posted like the requests before it, so those still find the surface and later ones do not. The
// DestroyNotify that follows finds no handle and is not reported as a destruction from elsewhere.
void X11Display::destroySurface(HWND surface) {
  m_connection->post([this, surface] {
    auto found = m_surfaces.find(surface);
    if (found == m_surfaces.end()) {
      return;
    }
    if (found->second->isShown()) {
      found->second->hide();
    }
    // The input context is detached while the window still exists.
    if (m_inputMethod) {
      m_inputMethod->detach(found->second->window());
    }
    // The handle entry goes first, because its key is read from the surface that the next line
    // frees.
    m_handles.erase(found->second->window());
    m_surfaces.erase(found);
  });
}

// The input method needs both a presented frame and a shown surface. Whichever comes second
// schedules it: this method when the frame was first, present when the surface was.
void X11Display::showSurface(HWND surface) {
  withSurface(surface, [this](X11Surface& target) {
    target.show();
    if (m_framePresented) {
      openInputMethodLater();
    }
  });
}

void X11Display::hideSurface(HWND surface) {
  withSurface(surface, [](X11Surface& target) { target.hide(); });
}

void X11Display::placeSurface(HWND surface, const RECT& client) {
  withSurface(surface, [client](X11Surface& target) { target.place(client); });
}

// Converted in the capture, on the caller's thread, because the view's bytes need not outlive this
// call.
void X11Display::setTitle(HWND surface, std::string_view cp932) {
  withSurface(surface, [utf8 = CodePage::toUtf8(cp932)](X11Surface& target) { target.setTitle(utf8); });
}

// Each cursor is created on first use, then shared by all surfaces and kept until the display
// ends.
void X11Display::setPointer(HWND surface, PointerShape shape) {
  withSurface(surface, [this, shape](X11Surface& target) {
    // Indexed by the value of PointerShape, so the order here has to follow that enumeration, and
    // m_pointers must not be longer than this table.
    static constexpr unsigned int fontShapes[] = {XC_left_ptr, XC_xterm, XC_watch, XC_sb_h_double_arrow};
    auto const index = static_cast<std::size_t>(shape);
    if (index >= m_pointers.size()) {
      return;
    }
    if (m_pointers[index] == None) {
      m_pointers[index] = XCreateFontCursor(m_connection->display(), fontShapes[index]);
    }
    XDefineCursor(m_connection->display(), target.window(), m_pointers[index]);
  });
}

void X11Display::setInputSpot(HWND surface, int x, int y) {
  withSurface(surface, [this, x, y](X11Surface& target) {
    if (m_inputMethod) {
      m_inputMethod->setSpot(target.window(), x, y);
    }
  });
}

// The pixels are copied before the task is posted, so the caller may free or change them on
// return. Row padding is left out: with a width of 16 and a stride of 20, the first 16 pixels of
// every 20 are kept. The stride counts pixels, not bytes.
void X11Display::setIcon(HWND surface, const PixelView& argb) {
  if (argb.pixels == nullptr || argb.width <= 0 || argb.height <= 0 || argb.stride < argb.width) {
    return;
  }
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

// Copies just the damaged part, on the caller's thread, so the program can draw its next frame
// into the same buffer as soon as this returns.
void X11Display::present(HWND surface, const PixelView& view, const RECT& damage) {
  if (view.pixels == nullptr || view.stride < view.width) {
    return;
  }
  // Clips the damage to the view. In a 640 by 480 view, damage of {-10, 470, 100, 500} becomes {0,
  // 470, 100, 480}, which is 100 by 10 pixels.
  RECT area = {std::max<LONG>(0, damage.left), std::max<LONG>(0, damage.top), std::min<LONG>(view.width, damage.right),
               std::min<LONG>(view.height, damage.bottom)};
  // Also ends the call for a view without width or height, since the clipped area is then empty.
  if (area.left >= area.right || area.top >= area.bottom) {
    return;
  }
  std::size_t width = static_cast<std::size_t>(area.right - area.left);
  std::vector<std::uint32_t> pixels;
  pixels.reserve(width * static_cast<std::size_t>(area.bottom - area.top));
  for (LONG y = area.top; y < area.bottom; ++y) {
    const std::uint32_t* row = view.pixels + static_cast<std::ptrdiff_t>(y) * view.stride + area.left;
    pixels.insert(pixels.end(), row, row + width);
  }
  withSurface(surface, [this, area, pixels = std::move(pixels)](X11Surface& target) {
    target.present(area, pixels);
    // Set for a hidden surface too; showSurface looks at it when the surface appears.
    m_framePresented = true;
    if (target.isShown()) {
      openInputMethodLater();
    }
  });
}

// Takes effect once: the flag is set when the opening is scheduled, not when it happens, so later
// frames do not push the time back. The timer runs after the tasks and events of the same round,
// so it sees the new due time without an extra wake.
void X11Display::openInputMethodLater() {
  if (m_inputMethodOpened) {
    return;
  }
  m_inputMethodOpened = true;
  m_inputMethodDue = std::chrono::steady_clock::now() + INPUT_METHOD_DELAY;
}

// Runs as a task posted by the timer. Top-level surfaces created before this point are attached
// here, later ones in createSurface.
void X11Display::openInputMethod() {
  // keepClipboard may have run between the posting of this task and now; an input method opened
  // then would undo its closing.
  if (m_ending) {
    return;
  }
  m_inputMethod = std::make_unique<X11InputMethod>(m_connection->display());
  for (auto& [handle, surface] : m_surfaces) {
    if (surface->kind() == SurfaceKind::TopLevel) {
      m_inputMethod->attach(surface->window());
    }
  }
}

// Text without a NUL is kept whole, since find then answers npos and substr stops at the end.
void X11Display::setClipboardText(std::string_view cp932) {
  // The clipboard block ends in a NUL; the selection carries the text without it.
  std::string utf8 = CodePage::toUtf8(cp932.substr(0, cp932.find('\0')));
  // The lambda is mutable so that the captured text can be moved, not copied, into the clipboard.
  m_connection->post([this, utf8 = std::move(utf8)]() mutable {
    if (m_clipboard != nullptr) {
      m_clipboard->own(std::move(utf8), CurrentTime);
    }
  });
}

// Blocks the caller until the hand-over has ended; its waits on other clients share
// X11ClipboardHandover::limit. Surfaces are gone afterwards, so this belongs at the program's end.
void X11Display::keepClipboard() {
  m_connection->call([this] {
    // The input method first (it says nothing to its server, which may have stopped); then the
    // keeper must find nothing of the program's on the screen but the selection.
    m_ending = true;
    if (m_inputMethod) {
      m_inputMethod->close();
    }
    m_handles.clear();
    m_surfaces.clear();
    if (m_clipboard != nullptr) {
      X11ClipboardHandover(m_connection->display(), m_atoms, *m_clipboard).run();
    }
    // A round trip, so that the server has processed the requests made above before the caller
    // goes on to end the program.
    XSync(m_connection->display(), False);
  });
}

// Answers None for a handle without a surface and after the connection has ended.
Window X11Display::windowOf(HWND surface) {
  Window window = None;
  m_connection->call([&] {
    if (auto found = m_surfaces.find(surface); found != m_surfaces.end()) {
      window = found->second->window();
    }
  });
  return window;
}

void X11Display::settle() {
  // The first round trip brings in the server's events; the second runs after the backend has
  // dispatched them and its requests have reached the server.
  for (int round = 0; round < 2; ++round) {
    // Meant for threads other than the backend: there call would run inline, and no events would
    // be dispatched between the two rounds.
    m_connection->call([this] { XSync(m_connection->display(), False); });
  }
}

void X11Display::setTransferLimit(std::chrono::milliseconds limit) {
  m_connection->call([this, limit] {
    if (m_clipboard != nullptr) {
      m_clipboard->setTransferLimit(limit);
    }
  });
}

// Null for windows that are not surfaces, such as the root or another client's; `handle` is then
// left unchanged.
X11Surface* X11Display::surfaceOf(Window window, HWND& handle) {
  auto found = m_handles.find(window);
  if (found == m_handles.end()) {
    return nullptr;
  }
  handle = found->second;
  return m_surfaces.at(handle).get();
}

void X11Display::onExpose(XEvent& event) {
  HWND handle = nullptr;
  if (X11Surface* surface = surfaceOf(event.xexpose.window, handle)) {
    const XExposeEvent& expose = event.xexpose;
    // Turns a position and size into edges, the right and bottom ones exclusive: x 10 with width
    // 30 gives left 10 and right 40.
    surface->repaint({expose.x, expose.y, expose.x + expose.width, expose.y + expose.height});
  }
}

// Compares with the position saved before an update, so the sink hears of real moves alone.
// Without this, the origin learned from each key or motion event would be reported every time.
void X11Display::reportPosition(HWND handle, X11Surface& surface, POINT before) {
  POINT after = surface.position();
  if (after.x != before.x || after.y != before.y) {
    m_sink.moved(handle, after.x, after.y);
  }
}

void X11Display::onConfigure(XEvent& event) {
  HWND handle = nullptr;
  X11Surface* surface = surfaceOf(event.xconfigure.window, handle);
  if (surface == nullptr) {
    return;
  }
  // Saved before configured and locate, so that one report covers whatever the two change.
  POINT before = surface->position();
  if (surface->configured(event.xconfigure)) {
    m_sink.resized(handle, surface->width(), surface->height());
  }
  // The coordinates in a ConfigureNotify from the server are relative to the parent, which is the
  // manager's frame once the window has been reparented, so the place on the screen is found
  // separately.
  surface->locate();
  reportPosition(handle, *surface, before);
}

// Input events carry the pointer's place both on the root and in the window, so the difference is
// the window's origin, without a round trip: root (500, 300) and window (20, 10) give (480, 290).
void X11Display::learnOrigin(HWND handle, X11Surface& surface, int rootX, int rootY, int x, int y) {
  POINT before = surface.position();
  surface.learnOrigin(rootX - x, rootY - y);
  reportPosition(handle, surface, before);
}

void X11Display::onMap(XEvent& event) {
  HWND handle = nullptr;
  if (X11Surface* surface = surfaceOf(event.xmap.window, handle)) {
    if (surface->mapped()) {
      m_sink.stateChanged(handle, SurfaceState::Normal);
    }
  }
}

// The surface has a new parent, often a manager's frame, so its place on the screen is worked out
// again.
void X11Display::onReparent(XEvent& event) {
  HWND handle = nullptr;
  if (X11Surface* surface = surfaceOf(event.xreparent.window, handle)) {
    POINT before = surface->position();
    surface->locate();
    reportPosition(handle, *surface, before);
  }
}

void X11Display::onDestroy(XEvent& event) {
  HWND handle = nullptr;
  if (X11Surface* surface = surfaceOf(event.xdestroywindow.window, handle)) {
    // Surfaces the program destroys are forgotten first: this one went by someone else's hand.
    surface->forgetWindow();
    // The id comes from the event, because the surface has just forgotten its own. The sink is
    // told last, when neither map holds the handle any more.
    m_handles.erase(event.xdestroywindow.window);
    m_surfaces.erase(handle);
    m_sink.destroyedElsewhere(handle);
    return;
  }
  // Not a surface: it may be the window of a client that is still receiving clipboard text.
  m_clipboard->handleDestroyNotify(event.xdestroywindow);
}

void X11Display::onProperty(XEvent& event) {
  HWND handle = nullptr;
  if (X11Surface* surface = surfaceOf(event.xproperty.window, handle)) {
    Atom atom = event.xproperty.atom;
    // Either property can change the state, and one change may touch both; the sink is told when
    // readState answers true.
    if ((atom == m_atoms.wmState || atom == m_atoms.netWmState) && surface->readState()) {
      m_sink.stateChanged(handle, surface->state());
    }
    return;
  }
  // Property changes on other windows matter to the clipboard: in an INCR transfer the requestor
  // deletes the property to ask for the next piece.
  if (m_clipboard != nullptr) {
    m_clipboard->handlePropertyNotify(event.xproperty);
  }
}

void X11Display::takeFocus(X11Surface& surface, Time time) {
  // A modal dialog of the window takes the keyboard in its place.
  Window target = surface.window();
  for (auto& [handle, other] : m_surfaces) {
    if (other->kind() == SurfaceKind::Dialog && other->owner() == surface.window() && other->isShown()) {
      target = other->window();
    }
  }
  // The target may have been unmapped or destroyed meanwhile, which makes XSetInputFocus fail with
  // BadMatch or BadWindow. The time is the one from the manager's message, so the server ignores
  // the request if the focus has changed since.
  X11ErrorTrap trap(m_connection->display());
  XSetInputFocus(m_connection->display(), target, RevertToParent, time);
}

// Handles WM_PROTOCOLS messages to surfaces: the first long names the protocol, the second carries
// the time. The format check comes first because data.l is meaningful for format 32 alone.
void X11Display::onClientMessage(XEvent& event) {
  XClientMessageEvent& message = event.xclient;
  HWND handle = nullptr;
  X11Surface* surface = surfaceOf(message.window, handle);
  if (surface == nullptr || message.message_type != m_atoms.wmProtocols || message.format != 32) {
    return;
  }
  Atom protocol = static_cast<Atom>(message.data.l[0]);
  if (protocol == m_atoms.wmDeleteWindow) {
    // A request only: the window stays until the program destroys its surface.
    m_sink.closeRequested(handle);
  } else if (protocol == m_atoms.wmTakeFocus) {
    takeFocus(*surface, static_cast<Time>(message.data.l[1]));
  } else if (protocol == m_atoms.netWmPing) {
    // The answer waits until the window's thread has taken the ping from its queue: a thread that
    // hangs must look hung.
    long token = m_nextPing++;
    // Kept whole, because the answer is this same message sent back. The token lets answerPing
    // find it later.
    m_pings[token] = message;
    m_sink.pinged(handle, token);
  }
}

// May come from any thread. A token that is unknown or already answered is ignored, since its
// entry is erased on the first answer.
void X11Display::answerPing(HWND, long token) {
  m_connection->post([this, token] {
    auto found = m_pings.find(token);
    if (found == m_pings.end()) {
      return;
    }
    XEvent reply = {};
    reply.xclient = found->second;
    m_pings.erase(found);
    Window root = DefaultRootWindow(m_connection->display());
    // EWMH wants the ping returned to the root with only the window field changed; the manager
    // listens there for these masks.
    reply.xclient.window = root;
    XSendEvent(m_connection->display(), root, False, SubstructureNotifyMask | SubstructureRedirectMask, &reply);
  });
}

// For the backend thread alone, since it calls Xlib directly; other threads use windowManagerRuns.
// It waits for up to two answers from the server.
bool X11Display::windowManagerRunsHere() {
  // EWMH: the root names a window that names itself, and that lives as long as the manager does.
  ::Display* display = m_connection->display();
  Window root = DefaultRootWindow(display);
  auto checkWindowOf = [&](Window window) -> Window {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    Window found = None;
    // The window that the root names may be gone, and reading its property then raises BadWindow.
    X11ErrorTrap trap(display);
    if (XGetWindowProperty(display, window, m_atoms.netSupportingWmCheck, 0, 1, False, XA_WINDOW, &type, &format,
                           &count, &remaining, &data) == Success &&
        data != nullptr) {
      if (format == 32 && count == 1) {
        // Xlib hands out format 32 values as C longs, which are 64 bits wide on 64-bit Linux, so a
        // 32-bit pointer type would misread longer lists.
        found = static_cast<Window>(*reinterpret_cast<long*>(data));
      }
      XFree(data);
    }
    // XGetWindowProperty is a round trip, so an error it caused has arrived by now.
    trap.endAnswered();
    return found;
  };
  // A manager that died can leave its property on the root. The window named there is then gone,
  // or is one that does not name itself, and the second look-up does not match.
  Window check = checkWindowOf(root);
  return check != None && checkWindowOf(check) == check;
}

bool X11Display::windowManagerRuns() {
  bool runs = false;
  m_connection->call([&] { runs = windowManagerRunsHere(); });
  return runs;
}

// Starts from the whole screen, which is also the answer when the connection has ended, no manager
// runs or the property is missing or unusable.
RECT X11Display::workArea() {
  RECT area{0, 0, m_screenSize.cx, m_screenSize.cy};
  m_connection->call([&] {
    ::Display* display = m_connection->display();
    Window root = DefaultRootWindow(display);
    // Reads at most 4096 values, enough for 1024 desktops of four each. A missing property or one
    // of another type gives an empty list.
    auto longs = [&](Atom property) {
      std::vector<long> values;
      Atom type = None;
      int format = 0;
      unsigned long count = 0;
      unsigned long remaining = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, root, property, 0, 4096, False, XA_CARDINAL, &type, &format, &count, &remaining,
                             &data) == Success &&
          data != nullptr) {
        if (format == 32) {
          values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        }
        XFree(data);
      }
      return values;
    };
    // _NET_WORKAREA holds x, y, width, height for each desktop; it is only trusted from a manager
    // that still runs.
    if (!windowManagerRunsHere()) {
      return;
    }
    std::vector<long> areas = longs(m_atoms.netWorkArea);
    std::vector<long> current = longs(m_atoms.netCurrentDesktop);
    std::size_t desktop = current.empty() ? 0 : static_cast<std::size_t>(std::max(0L, current[0]));
    // Desktop 2 starts at index 8 and needs 12 values; with a shorter list the first desktop's
    // area is used.
    if (areas.size() < (desktop + 1) * 4) {
      desktop = 0;
    }
    if (areas.size() < 4 || areas[desktop * 4 + 2] <= 0 || areas[desktop * 4 + 3] <= 0) {
      return;
    }
    const long* chosen = &areas[desktop * 4];
    // Kept for clipping and as the fallback. On a 1920 by 1080 screen, the values 0, 30, 1920,
    // 1050 become the edges {0, 30, 1920, 1080}.
    RECT screen = area;
    area = {static_cast<LONG>(chosen[0]), static_cast<LONG>(chosen[1]), static_cast<LONG>(chosen[0] + chosen[2]),
            static_cast<LONG>(chosen[1] + chosen[3])};
    // Never beyond the screen, whatever the property says.
    area = {std::max(area.left, screen.left), std::max(area.top, screen.top), std::min(area.right, screen.right),
            std::min(area.bottom, screen.bottom)};
    // An area wholly outside the screen is empty after clipping.
    if (area.right <= area.left || area.bottom <= area.top) {
      area = screen;
    }
  });
  return area;
}

void X11Display::requestState(HWND surface, SurfaceState state) {
  m_connection->post([this, surface, state] {
    auto found = m_surfaces.find(surface);
    if (found == m_surfaces.end()) {
      return;
    }
    // Checked at each request, because a manager can start or end while the program runs.
    found->second->requestState(state, windowManagerRunsHere());
  });
}

void X11Display::beginMoveOrSize(HWND surface, bool size) {
  withSurface(surface, [size](X11Surface& target) { target.beginMoveOrSize(size); });
}

void X11Display::onKey(XEvent& event) {
  HWND handle = nullptr;
  X11Surface* surface = surfaceOf(event.xkey.window, handle);
  if (surface == nullptr) {
    return;
  }
  learnOrigin(handle, *surface, event.xkey.x_root, event.xkey.y_root, event.xkey.x, event.xkey.y);
  // The key is reported before the characters it types, so the sink sees the cause before the
  // result.
  if (std::optional<KeyInput> key = m_input.key(event.xkey)) {
    m_sink.keyboard(handle, *key);
  }
  // A window with an input context takes its text from the input method (which also passes on
  // the keys it does not want); Alt still makes a system key that types nothing.
  std::optional<std::string> composed =
      event.type == KeyPress && m_inputMethod ? m_inputMethod->lookup(event.xkey) : std::nullopt;
  // An answer from the input method, even an empty one, replaces the key's own characters; those
  // are used when there is no answer, as for a release or before the method is open.
  std::string typed = !composed                            ? X11Input::characters(event.xkey)
                      : (event.xkey.state & Mod1Mask) != 0 ? std::string()
                                                           : X11Input::cp932OfUtf8(*composed);
  if (!typed.empty()) {
    m_sink.characters(handle, typed);
  }
}

void X11Display::onButton(XEvent& event) {
  HWND handle = nullptr;
  X11Surface* surface = surfaceOf(event.xbutton.window, handle);
  if (surface == nullptr) {
    return;
  }
  learnOrigin(handle, *surface, event.xbutton.x_root, event.xbutton.y_root, event.xbutton.x, event.xbutton.y);
  // A button without a matching message reports nothing, though the origin was still learned from
  // it.
  if (std::optional<MouseInput> mouse = X11Input::button(event.xbutton)) {
    m_sink.mouse(handle, mouse->message, mouse->x, mouse->y, mouse->keyState);
  }
}

void X11Display::onMotion(XEvent& event) {
  ::Display* display = m_connection->display();
  // Only the last of a run of queued motions matters.
  if (XEventsQueued(display, QueuedAlready) > 0) {
    XEvent next;
    XPeekEvent(display, &next);
    if (next.type == MotionNotify && next.xmotion.window == event.xmotion.window) {
      return;
    }
  }
  HWND handle = nullptr;
  X11Surface* surface = surfaceOf(event.xmotion.window, handle);
  if (surface == nullptr) {
    return;
  }
  learnOrigin(handle, *surface, event.xmotion.x_root, event.xmotion.y_root, event.xmotion.x, event.xmotion.y);
  MouseInput mouse = X11Input::motion(event.xmotion);
  m_sink.mouse(handle, mouse.message, mouse.x, mouse.y, mouse.keyState);
}

// Xlib caches the keyboard mapping; without this, key look-ups would go on using the old layout.
void X11Display::onMappingChange(XEvent& event) { XRefreshKeyboardMapping(&event.xmapping); }

// The connection calls this once on the backend thread, just before it closes the Display, so
// everything that refers to the Display has to be let go here. The sink hears of it last, when no
// surface is left.
void X11Display::onConnectionLost() {
  m_inputMethod.reset();
  m_pointers.fill(None); // gone with the connection
  m_surfaces.clear();
  m_handles.clear();
  m_clipboard.reset();
  m_sink.connectionLost("the X server of display \"" + m_connection->name() + "\" closed the connection");
}

} // namespace platform
