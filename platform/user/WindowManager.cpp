/*
 * Holds the table of windows and classes, answers questions about their geometry and painting, and
 * routes display input to the thread that owns the window. The display calls the sink, which calls
 * a post method; that method picks the target window under m_mutex, releases the lock and then
 * pushes an event to the target's ThreadQueue. The lookup and geometry methods take no lock
 * themselves, so their callers hold the mutex, and a Window pointer from find is good only that
 * long. The display itself is chosen once and guarded separately by m_displayMutex.
 */
#include "platform/user/WindowManager.h"

#include "platform/api/Kernel.h"
#include "platform/gdi/ScreenResolution.h"
#include "platform/kernel/Check.h"
#include "platform/user/StandardError.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

std::string lowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    // The cast to unsigned char matters for bytes of 0x80 and above: where char is signed they
    // would be negative, which std::tolower does not accept.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return result;
}

// Hands display input to the window manager, which queues it for the window's thread.
class WindowManagerSink : public DisplaySink {
public:
  // Runs while the manager is still being constructed, so it may only store the reference and not
  // call through it.
  explicit WindowManagerSink(WindowManager& manager) : m_manager(manager) {}
  void keyboard(HWND surface, const KeyInput& key) override { m_manager.postKeyboard(surface, key); }
  void characters(HWND surface, std::string_view cp932) override { m_manager.postCharacters(surface, cp932); }
  void mouse(HWND surface, UINT message, int x, int y, WPARAM keyState) override {
    m_manager.postMouse(surface, message, x, y, keyState);
  }
  // Like the other notifications below, this fills in only the kind and its data. postDisplayEvent
  // adds the window and the time.
  void closeRequested(HWND surface) override {
    InputEvent event;
    event.kind = InputEvent::Kind::Close;
    m_manager.postDisplayEvent(surface, event);
  }
  void resized(HWND surface, int width, int height) override {
    InputEvent event;
    event.kind = InputEvent::Kind::Resize;
    event.area = RECT{0, 0, width, height};
    m_manager.postDisplayEvent(surface, event);
  }
  void moved(HWND surface, int x, int y) override {
    InputEvent event;
    event.kind = InputEvent::Kind::Move;
    // The position goes into both corners, giving a rectangle without size; left and top carry the
    // new place.
    event.area = RECT{x, y, x, y};
    m_manager.postDisplayEvent(surface, event);
  }
  void exposed(HWND surface, const RECT& area) override {
    InputEvent event;
    event.kind = InputEvent::Kind::Expose;
    event.area = area;
    m_manager.postDisplayEvent(surface, event);
  }
  void connectionLost(std::string_view reason) override { m_manager.connectionLost(reason); }
  void stateChanged(HWND surface, SurfaceState state) override {
    InputEvent event;
    event.kind = InputEvent::Kind::State;
    event.message.wParam = static_cast<WPARAM>(state);
    m_manager.postDisplayEvent(surface, event);
  }
  void pinged(HWND surface, long token) override {
    InputEvent event;
    event.kind = InputEvent::Kind::Ping;
    event.message.lParam = static_cast<LPARAM>(token);
    m_manager.postDisplayEvent(surface, event);
  }
  // The surface is ignored, since the loss of one window ends the message loops of all threads
  // that have windows.
  void destroyedElsewhere(HWND) override { m_manager.destroyedElsewhere(); }

private:
  WindowManager& m_manager;
};

} // namespace

RECT intersect(const RECT& a, const RECT& b) {
  RECT result{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet give crossed edges, for example left 20 and right 10 for the spans
  // 0 to 10 and 20 to 30. They are turned into the zero rectangle so that callers get one form of
  // empty.
  if (rectIsEmpty(result)) {
    return RECT{0, 0, 0, 0};
  }
  return result;
}

// An empty rectangle adds nothing. Without these tests, uniting a zero rectangle with {50, 50, 60,
// 60} would stretch the result to {0, 0, 60, 60}.
RECT unite(const RECT& a, const RECT& b) {
  if (rectIsEmpty(a)) {
    return b;
  }
  if (rectIsEmpty(b)) {
    return a;
  }
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

RECT offset(const RECT& rect, int dx, int dy) {
  return RECT{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

WindowManager& WindowManager::instance() {
  static WindowManager manager;
  return manager;
}

// Makes the desktop window with the first handle. It goes into the window table but not into
// m_topLevels, and it has no queue, so searches by thread pass it over and the post methods drop
// input for it.
WindowManager::WindowManager() : m_sink(std::make_unique<WindowManagerSink>(*this)) {
  auto desktop = std::make_shared<Window>();
  desktop->style = WS_POPUP | WS_VISIBLE;
  desktop->visible = true;
  desktop->rect = RECT{0, 0, 1024, 768};
  desktop->buffer = std::make_shared<PixelBuffer>(16, 16, 0x00C0C0C0);
  m_desktop = reinterpret_cast<HWND>(m_nextHandle);
  desktop->handle = m_desktop;
  m_windows.emplace(m_nextHandle, std::move(desktop));
  m_nextHandle += 4;
}

// The display is moved out under the lock and destroyed after the lock is released. That happens
// in the destructor's body because the display was opened with a reference to m_sink, which is
// still alive here.
WindowManager::~WindowManager() {
  std::unique_ptr<Display> display;
  {
    std::lock_guard lock(m_displayMutex);
    display = std::move(m_display);
  }
  display.reset();
}

// Takes the display away for good: afterwards displayIfChosen returns null and display() fails its
// check. The display object is destroyed when this returns, after keepClipboard. A second call
// finds nothing and does nothing.
void WindowManager::endDisplay() {
  std::unique_ptr<Display> display;
  {
    std::lock_guard lock(m_displayMutex);
    display = std::move(m_display);
  }
  if (display != nullptr) {
    display->keepClipboard();
  }
}

Window* WindowManager::find(HWND handle) {
  auto it = m_windows.find(reinterpret_cast<ULONG_PTR>(handle));
  return it == m_windows.end() ? nullptr : it->second.get();
}

// Gives the window its handle and links it in. A new child goes to the front of its parent's list,
// which is the top of the z-order, while a top-level window goes to the back of m_topLevels. The
// class's windowCount is not raised here, although remove lowers it.
HWND WindowManager::add(std::shared_ptr<Window> window) {
  HWND handle = reinterpret_cast<HWND>(m_nextHandle);
  m_nextHandle += 4;
  window->handle = handle;
  if (window->isChild()) {
    if (Window* parent = find(window->parent)) {
      parent->children.insert(parent->children.begin(), handle);
    }
  } else {
    m_topLevels.push_back(handle);
  }
  m_windows.emplace(reinterpret_cast<ULONG_PTR>(handle), std::move(window));
  return handle;
}

// Clears the references to the window held by its parent, the top-level list and the focus and
// capture tables, so none of them names a dead handle. An unknown handle is ignored. Children are
// not removed along with it.
void WindowManager::remove(HWND handle) {
  auto it = m_windows.find(reinterpret_cast<ULONG_PTR>(handle));
  if (it == m_windows.end()) {
    return;
  }
  Window& window = *it->second;
  if (Window* parent = find(window.parent); parent && window.isChild()) {
    std::erase(parent->children, handle);
  }
  std::erase(m_topLevels, handle);
  for (auto& [thread, focus] : m_focus) {
    if (focus == handle) {
      focus = nullptr;
    }
  }
  for (auto& [thread, capture] : m_capture) {
    if (capture == handle) {
      capture = nullptr;
    }
  }
  if (window.windowClass) {
    --window.windowClass->windowCount;
  }
  // This comes last because `window` refers to the object that the table entry may be the last to
  // own.
  m_windows.erase(it);
}

std::shared_ptr<WindowClass> WindowManager::findClass(std::string_view name) {
  auto it = m_classes.find(lowerCase(name));
  return it == m_classes.end() ? nullptr : it->second;
}

bool WindowManager::addClass(std::shared_ptr<WindowClass> windowClass) {
  // The key is made before the entry is moved into the table. Lower case makes names differing
  // only in case collide, so "Edit" is refused once "EDIT" is there, and no atom is used up by a
  // refusal.
  std::string key = lowerCase(windowClass->name);
  if (m_classes.count(key) != 0) {
    return false;
  }
  windowClass->atom = m_nextAtom++;
  m_classes.emplace(std::move(key), std::move(windowClass));
  return true;
}

bool WindowManager::removeClass(std::string_view name) { return m_classes.erase(lowerCase(name)) != 0; }

// Climbs the parent links until a window that is not a child. If a parent is missing, the highest
// window reached is returned; an unknown handle gives null.
HWND WindowManager::topLevelOf(HWND handle) {
  Window* window = find(handle);
  while (window && window->isChild()) {
    Window* parent = find(window->parent);
    if (!parent) {
      break;
    }
    window = parent;
  }
  return window ? window->handle : nullptr;
}

// Gives the width of the frame on each side, not a rectangle in coordinates. A top-level window
// without WS_POPUP counts as captioned whatever its other style bits.
RECT WindowManager::frameInsets(const Window& window) {
  if (window.handle == m_desktop) {
    return RECT{0, 0, 0, 0};
  }
  bool popup = (window.style & WS_POPUP) != 0;
  // WS_CAPTION consists of two bits, one of them WS_BORDER, so the whole value is compared. A
  // nonzero test would give a popup with only a border a caption.
  bool captioned = !window.isChild() && (!popup || (window.style & WS_CAPTION) == WS_CAPTION);
  if (captioned) {
    int frameX = GetSystemMetrics(SM_CXFRAME);
    int frameY = GetSystemMetrics(SM_CYFRAME);
    return RECT{frameX, GetSystemMetrics(SM_CYCAPTION) + frameY, frameX, frameY};
  }
  int border = (window.style & WS_BORDER) != 0 ? GetSystemMetrics(SM_CXBORDER) : 0;
  // The edge adds to the border: with SM_CXBORDER at 1, a window with both gets 3 on every side.
  if ((window.exStyle & WS_EX_CLIENTEDGE) != 0) {
    border += 2;
  }
  return RECT{border, border, border, border};
}

RECT WindowManager::clientRect(const Window& window) {
  RECT insets = frameInsets(window);
  // A window smaller than its frame gets an empty client area and not a negative one: an outer
  // width of 5 with insets of 4 and 4 gives 0.
  int width = std::max<LONG>(0, window.rect.right - window.rect.left - insets.left - insets.right);
  int height = std::max<LONG>(0, window.rect.bottom - window.rect.top - insets.top - insets.bottom);
  return RECT{0, 0, width, height};
}

// Adds up position and frame at each child level. A borderless child at (100, 50) holding one at
// (10, 20) with a border of 1 gives (111, 71) for the inner one. A top-level window gives (0, 0).
POINT WindowManager::clientOriginInTopLevel(const Window& window) {
  POINT origin{0, 0};
  const Window* current = &window;
  while (current->isChild()) {
    RECT insets = frameInsets(*current);
    origin.x += current->rect.left + insets.left;
    origin.y += current->rect.top + insets.top;
    const Window* parent = find(current->parent);
    if (!parent) {
      break;
    }
    current = parent;
  }
  return origin;
}

POINT WindowManager::clientOriginOnScreen(const Window& window) {
  POINT origin = clientOriginInTopLevel(window);
  HWND top = topLevelOf(window.handle);
  if (const Window* topLevel = find(top)) {
    RECT insets = frameInsets(*topLevel);
    origin.x += topLevel->rect.left + insets.left;
    origin.y += topLevel->rect.top + insets.top;
  }
  return origin;
}

// Clips the client area by that of every ancestor, in the top-level window's client coordinates,
// then moves the result back. A client area 100 wide starting at 80 in a parent 120 wide keeps 80
// to 120, returned as 0 to 40. Siblings lying on top are not taken into account.
RECT WindowManager::visibleClientRect(const Window& window) {
  POINT origin = clientOriginInTopLevel(window);
  RECT visible = offset(clientRect(window), origin.x, origin.y);
  const Window* current = &window;
  while (current->isChild()) {
    const Window* parent = find(current->parent);
    if (!parent) {
      break;
    }
    POINT parentOrigin = clientOriginInTopLevel(*parent);
    visible = intersect(visible, offset(clientRect(*parent), parentOrigin.x, parentOrigin.y));
    current = parent;
  }
  // Moving a zero rectangle back would leave it at minus the origin, so the empty case is answered
  // first.
  if (rectIsEmpty(visible)) {
    return RECT{0, 0, 0, 0};
  }
  return offset(visible, -origin.x, -origin.y);
}

// A window shows only if it and each ancestor up to the top level are visible and not minimized. A
// child whose parent is no longer in the table does not show.
bool WindowManager::isShowing(const Window& window) {
  const Window* current = &window;
  while (current) {
    if (!current->visible || current->showState == ShowState::Minimized) {
      return false;
    }
    if (!current->isChild()) {
      return true;
    }
    current = find(current->parent);
  }
  return false;
}

namespace {

// Searches depth first, with a window before its children, so that a parent's painting does not
// land on top of theirs. A hidden window rules out its whole subtree.
HWND firstNeedingPaint(WindowManager& manager, HWND handle) {
  Window* window = manager.find(handle);
  if (!window || !window->visible) {
    return nullptr;
  }
  if (window->needsPaint) {
    return handle;
  }
  // Children lower in the z-order are painted first, so that those above them end on top.
  for (auto it = window->children.rbegin(); it != window->children.rend(); ++it) {
    if (HWND found = firstNeedingPaint(manager, *it)) {
      return found;
    }
  }
  return nullptr;
}

} // namespace

HWND WindowManager::firstWindowNeedingPaint(const ThreadQueue& queue) {
  for (HWND top : m_topLevels) {
    Window* window = find(top);
    if (!window || window->queue.get() != &queue || !isShowing(*window)) {
      continue;
    }
    if (HWND found = firstNeedingPaint(*this, top)) {
      Window* candidate = find(found);
      if (candidate->queue.get() == &queue) {
        return found;
      }
    }
  }
  return nullptr;
}

// Tests just this window; its children are not searched, unlike in firstWindowNeedingPaint.
HWND WindowManager::windowNeedingPaint(const ThreadQueue& queue, HWND handle) {
  Window* window = find(handle);
  if (!window || window->queue.get() != &queue || !window->needsPaint || !isShowing(*window)) {
    return nullptr;
  }
  return handle;
}

// Goes down one level per round until no visible child contains the point, converting the point to
// the client coordinates of each child it enters. With no child there, the top-level window and
// the original point come back. Disabled children are hit too.
HWND WindowManager::childAtPoint(HWND topLevel, POINT point, POINT& pointInChild) {
  HWND current = topLevel;
  POINT local = point;
  for (;;) {
    Window* window = find(current);
    if (!window) {
      break;
    }
    HWND hit = nullptr;
    for (HWND child : window->children) {
      Window* candidate = find(child);
      if (!candidate || !candidate->visible) {
        continue;
      }
      if (local.x >= candidate->rect.left && local.x < candidate->rect.right && local.y >= candidate->rect.top &&
          local.y < candidate->rect.bottom) {
        RECT insets = frameInsets(*candidate);
        // The point may be on the child's frame, giving negative coordinates: with left 10 and a
        // border of 1, x = 10 becomes -1.
        local.x -= candidate->rect.left + insets.left;
        local.y -= candidate->rect.top + insets.top;
        hit = child;
        // The search has to stop here: `local` now belongs to the child, and the first hit is the
        // topmost one.
        break;
      }
    }
    if (!hit) {
      break;
    }
    current = hit;
  }
  pointInChild = local;
  return current;
}

bool WindowManager::acceptsInput(const Window& surface) { return surface.enabled; }

std::vector<HWND> WindowManager::windowsOfThread(const ThreadQueue& queue) {
  std::vector<HWND> result;
  for (auto& [key, window] : m_windows) {
    if (window->queue.get() == &queue) {
      result.push_back(window->handle);
    }
  }
  return result;
}

std::vector<HWND> WindowManager::topLevelsOfThread(const ThreadQueue& queue) {
  std::vector<HWND> result;
  for (HWND top : m_topLevels) {
    Window* window = find(top);
    if (window && window->queue.get() == &queue) {
      result.push_back(top);
    }
  }
  return result;
}

Display* WindowManager::displayIfChosen() {
  std::lock_guard lock(m_displayMutex);
  return m_display.get();
}

Display& WindowManager::display() {
  Display* chosen = displayIfChosen();
  PLATFORM_CHECK(chosen != nullptr, "a window needs a display: the program chooses one first (PlatformChooseDisplay)");
  return *chosen;
}

// Tries the backends in order and keeps the first that opens, returning whether it is headless.
// With `batch`, those that are not headless are skipped. Once a display exists, later calls change
// nothing and return the earlier answer.
bool WindowManager::chooseDisplay(std::span<const DisplayBackend* const> backends, bool batch) {
  std::lock_guard lock(m_displayMutex);
  if (m_display) {
    return m_headless;
  }
  std::string notOpened;
  for (const DisplayBackend* backend : backends) {
    if (batch && !backend->headless) {
      continue;
    }
    std::string whyNot;
    m_display = backend->open(*m_sink, whyNot);
    if (!m_display) {
      notOpened += std::string(notOpened.empty() ? "" : "; ") + "no " + backend->name + " display (" + whyNot + ")";
      continue;
    }
    m_headless = backend->headless;
    setScreenDotsPerInch(m_display->dotsPerInch());
    // Reasons for earlier failures are reported only when a later backend took over, joined by
    // semicolons.
    if (!notOpened.empty()) {
      writeDiagnostic(notOpened + (m_headless ? "; running without a window" : ""));
    }
    return m_headless;
  }
  PLATFORM_CHECK(false, "no display could be opened: " + notOpened);
  return true;
}

bool WindowManager::isHeadless() {
  // Called for its check that a display was chosen. It takes m_displayMutex itself, so it must run
  // before the lock below.
  display();
  std::lock_guard lock(m_displayMutex);
  return m_headless;
}

// Only the first display counts: if one is already there, the factory is not called and `headless`
// is ignored.
Display& WindowManager::useDisplay(const DisplayFactory& factory, bool headless) {
  std::lock_guard lock(m_displayMutex);
  if (!m_display) {
    m_display = factory(*m_sink);
    setScreenDotsPerInch(m_display->dotsPerInch());
    m_headless = headless;
  }
  return *m_display;
}

DisplaySink& WindowManager::sink() { return *m_sink; }

HWND WindowManager::focusOf(DWORD threadId) {
  auto it = m_focus.find(threadId);
  return it == m_focus.end() ? nullptr : it->second;
}

void WindowManager::setFocusOf(DWORD threadId, HWND window) { m_focus[threadId] = window; }

HWND WindowManager::captureOf(DWORD threadId) {
  auto it = m_capture.find(threadId);
  return it == m_capture.end() ? nullptr : it->second;
}

void WindowManager::setCaptureOf(DWORD threadId, HWND window) { m_capture[threadId] = window; }

// Finds the target and builds the message under the lock, then posts after releasing it. The
// shared pointer keeps the queue alive in between.
void WindowManager::postKeyboard(HWND surface, const KeyInput& key) {
  std::shared_ptr<ThreadQueue> queue;
  InputEvent event;
  {
    std::lock_guard lock(m_mutex);
    Window* window = find(surface);
    if (!window || !window->queue || !acceptsInput(*window)) {
      return;
    }
    queue = window->queue;
    // Keys go to the thread's focus window when it lies inside this surface, else to the surface.
    HWND target = surface;
    HWND focus = focusOf(queue->threadId());
    if (focus && topLevelOf(focus) == surface) {
      target = focus;
    }
    // Alt held, or F10 or Alt itself, selects the WM_SYSKEY messages, so Alt+F4 arrives as
    // WM_SYSKEYDOWN.
    bool system = key.alt || key.virtualKey == VK_F10 || key.virtualKey == VK_MENU;
    UINT message = key.down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // The low bits hold a repeat count of 1, bit 29 says Alt is down, bit 30 that the key was down
    // before and bit 31 that it is being released. A first press without Alt gives 1, its release
    // 0xC0000001.
    LPARAM lParam = 1;
    if (key.alt) {
      lParam |= LPARAM{1} << 29;
    }
    if (key.repeat || !key.down) {
      lParam |= LPARAM{1} << 30;
    }
    if (!key.down) {
      lParam |= LPARAM{1} << 31;
    }
    event.message = MSG{target, message, key.virtualKey, lParam, GetTickCount(), POINT{0, 0}};
    event.shift = key.shift;
    event.control = key.control;
    event.alt = key.alt;
  }
  queue->postInput(event);
}

void WindowManager::postCharacters(HWND surface, std::string_view cp932) {
  std::shared_ptr<ThreadQueue> queue;
  HWND target = surface;
  {
    std::lock_guard lock(m_mutex);
    Window* window = find(surface);
    if (!window || !window->queue || !acceptsInput(*window)) {
      return;
    }
    queue = window->queue;
    HWND focus = focusOf(queue->threadId());
    if (focus && topLevelOf(focus) == surface) {
      target = focus;
    }
  }
  for (char byte : cp932) {
    InputEvent event;
    // Each byte becomes its own WM_CHAR, so a double-byte character arrives as two messages, lead
    // byte first. The cast keeps a byte such as 0x83 from being sign-extended.
    event.message = MSG{target, WM_CHAR, static_cast<unsigned char>(byte), 1, GetTickCount(), POINT{0, 0}};
    queue->postInput(event);
  }
}

void WindowManager::postMouse(HWND surface, UINT message, int x, int y, WPARAM keyState) {
  std::shared_ptr<ThreadQueue> queue;
  InputEvent event;
  {
    std::lock_guard lock(m_mutex);
    Window* window = find(surface);
    if (!window || !window->queue || !acceptsInput(*window)) {
      return;
    }
    queue = window->queue;
    POINT local{x, y};
    HWND target = surface;
    HWND capture = captureOf(queue->threadId());
    // A capturing window inside this surface gets the mouse wherever it is, so its coordinates can
    // be negative: with its origin at (100, 50), a pointer at (90, 60) becomes (-10, 10).
    if (capture && topLevelOf(capture) == surface) {
      Window* captured = find(capture);
      POINT origin = clientOriginInTopLevel(*captured);
      target = capture;
      local = POINT{x - origin.x, y - origin.y};
    } else if (message != WM_MOUSEWHEEL) {
      target = childAtPoint(surface, POINT{x, y}, local);
    }
    Window* targetWindow = find(target);
    // `local` is relative to the target chosen so far, so the screen point must be worked out
    // before the wheel is redirected to the focus window below.
    POINT screen = clientOriginOnScreen(*targetWindow);
    screen.x += local.x;
    screen.y += local.y;
    // The wheel message carries screen coordinates, the other mouse messages the client
    // coordinates of their target.
    LPARAM lParam = message == WM_MOUSEWHEEL ? pointParam(screen.x, screen.y) : pointParam(local.x, local.y);
    if (message == WM_MOUSEWHEEL) {
      HWND focus = focusOf(queue->threadId());
      if (focus && topLevelOf(focus) == surface) {
        target = focus;
      }
    }
    event.message = MSG{target, message, keyState, lParam, GetTickCount(), screen};
    event.shift = (keyState & MK_SHIFT) != 0;
    event.control = (keyState & MK_CONTROL) != 0;
  }
  queue->postInput(event);
}

void WindowManager::postDisplayEvent(HWND surface, InputEvent event) {
  std::shared_ptr<ThreadQueue> queue;
  {
    std::lock_guard lock(m_mutex);
    Window* window = find(surface);
    if (!window || !window->queue) {
      return;
    }
    // A disabled window refuses only the close request. Resizes, moves and the like have already
    // happened on the display and are queued regardless.
    if (event.kind == InputEvent::Kind::Close && !acceptsInput(*window)) {
      return;
    }
    queue = window->queue;
  }
  event.message.hwnd = surface;
  event.message.time = GetTickCount();
  queue->postInput(event);
}

void WindowManager::connectionLost(std::string_view reason) {
  endEveryLoop("the connection to the display was lost (" + std::string(reason) + "); ending");
}

void WindowManager::destroyedElsewhere() {
  endEveryLoop("another program destroyed the window on the display; ending");
}

void WindowManager::endEveryLoop(const std::string& why) {
  static std::once_flag said;
  // The reason is written once for the whole run, even if several losses are reported; the events
  // below are queued on each call.
  std::call_once(said, [&] { writeDiagnostic(why); });
  // Every thread with windows destroys them and leaves its message loop with the code 1, so the
  // program ends the way it does after a close, with exit code 1.
  std::vector<std::shared_ptr<ThreadQueue>> queues;
  {
    std::lock_guard lock(m_mutex);
    for (auto& [key, window] : m_windows) {
      // A thread with several windows is listed once and so gets one event. The desktop has no
      // queue and is passed over.
      if (window->queue && std::find(queues.begin(), queues.end(), window->queue) == queues.end()) {
        queues.push_back(window->queue);
      }
    }
  }
  for (auto& queue : queues) {
    InputEvent event;
    event.kind = InputEvent::Kind::Lost;
    queue->postInput(event);
  }
}

} // namespace platform

// A display must have been chosen first, or the check in display() fails.
BOOL PlatformIsHeadless() { return platform::WindowManager::instance().isHeadless() ? TRUE : FALSE; }
