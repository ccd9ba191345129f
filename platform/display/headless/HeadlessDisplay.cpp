/*
 * Plays the screen in memory: the window manager's calls are recorded per surface under one mutex,
 * and a caller reads the records back as copies or injects input through the sink. A call that
 * changes a record lets go of the lock and then signals m_changed, which wakes waitUntil to test
 * its condition again. A destroyed surface keeps its record with a flag, so later drawing and
 * placing are ignored while its last title and pixels can still be read. Input goes to the sink
 * with the mutex free, so a sink may call back into the display.
 */
#include "platform/display/headless/HeadlessDisplay.h"

#include "platform/api/User.h"
#include "platform/user/WindowManager.h"

#include <algorithm>

namespace platform {

HeadlessDisplay::HeadlessDisplay(DisplaySink& sink, const HeadlessOptions& options)
    : m_sink(sink), m_options(options) {}

// The cast is to a reference, so it throws std::bad_cast if the window manager hands back another
// kind of display.
HeadlessDisplay& useHeadlessDisplay(const HeadlessOptions& options) {
  Display& display = WindowManager::instance().useDisplay(
      [&](DisplaySink& sink) { return std::make_unique<HeadlessDisplay>(sink, options); }, true);
  return dynamic_cast<HeadlessDisplay&>(display);
}

void HeadlessDisplay::changed() { m_changed.notify_all(); }

bool HeadlessDisplay::createSurface(HWND surface, const SurfaceSetup& setup) {
  {
    std::lock_guard lock(m_mutex);
    HeadlessSurface& entry = m_surfaces[surface];
    // A handle used before starts afresh: the old pixels, the present count and the destroyed flag
    // must not carry over. Its old entry in m_order goes too, so surfaces() lists it once, at its
    // latest creation.
    entry = HeadlessSurface{};
    entry.setup = setup;
    entry.place(setup.client);
    std::erase(m_order, surface);
    m_order.push_back(surface);
  }
  changed();
  return true;
}

void HeadlessDisplay::destroySurface(HWND surface) {
  {
    std::lock_guard lock(m_mutex);
    auto it = m_surfaces.find(surface);
    if (it == m_surfaces.end()) {
      return;
    }
    // Marked rather than erased, so that the readers still find the record; surfaces() leaves it
    // out and isVisible() turns false.
    it->second.destroyed = true;
    it->second.visible = false;
  }
  changed();
}

void HeadlessDisplay::showSurface(HWND surface) {
  {
    std::lock_guard lock(m_mutex);
    auto it = m_surfaces.find(surface);
    if (it == m_surfaces.end() || it->second.destroyed) {
      return;
    }
    it->second.visible = true;
  }
  changed();
}

// No test of the destroyed flag is needed, since destroySurface has already made the surface
// invisible.
void HeadlessDisplay::hideSurface(HWND surface) {
  {
    std::lock_guard lock(m_mutex);
    auto it = m_surfaces.find(surface);
    if (it == m_surfaces.end()) {
      return;
    }
    it->second.visible = false;
  }
  changed();
}

void HeadlessDisplay::placeSurface(HWND surface, const RECT& client) {
  {
    std::lock_guard lock(m_mutex);
    auto it = m_surfaces.find(surface);
    if (it == m_surfaces.end() || it->second.destroyed) {
      return;
    }
    it->second.place(client);
  }
  changed();
}

void HeadlessDisplay::setTitle(HWND surface, std::string_view cp932) {
  {
    std::lock_guard lock(m_mutex);
    auto it = m_surfaces.find(surface);
    if (it == m_surfaces.end() || it->second.destroyed) {
      return;
    }
    it->second.setup.title = std::string(cp932);
  }
  changed();
}

void HeadlessDisplay::setPointer(HWND surface, PointerShape shape) {
  {
    std::lock_guard lock(m_mutex);
    auto found = m_surfaces.find(surface);
    if (found == m_surfaces.end() || found->second.destroyed) {
      return;
    }
    found->second.pointer = shape;
  }
  changed();
}

void HeadlessDisplay::setIcon(HWND surface, const PixelView& argb) {
  {
    std::lock_guard lock(m_mutex);
    auto it = m_surfaces.find(surface);
    // An icon without pixels leaves the earlier one in place.
    if (it == m_surfaces.end() || it->second.destroyed || !argb.pixels) {
      return;
    }
    HeadlessSurface& entry = it->second;
    entry.iconWidth = argb.width;
    entry.iconHeight = argb.height;
    entry.icon.clear();
    for (int y = 0; y < argb.height; ++y) {
      // Rows are copied one at a time because the source may have padding: with a width of 16 and
      // a stride of 20, row 2 is read from pixel 40 and lands at 32 in the packed copy.
      const std::uint32_t* row = argb.pixels + static_cast<std::size_t>(y) * argb.stride;
      entry.icon.insert(entry.icon.end(), row, row + argb.width);
    }
  }
  changed();
}

void HeadlessDisplay::present(HWND surface, const PixelView& pixels, const RECT& damage) {
  {
    std::lock_guard lock(m_mutex);
    auto it = m_surfaces.find(surface);
    if (it == m_surfaces.end() || it->second.destroyed || !pixels.pixels) {
      return;
    }
    HeadlessSurface& entry = it->second;
    // The damage is clipped to both the surface and the buffer, as their sizes may differ for a
    // while around a resize. Damage from -5 to 900 on a surface 800 wide with a buffer 640 wide
    // copies columns 0 to 639.
    int right = std::min({static_cast<int>(damage.right), entry.width, pixels.width});
    int bottom = std::min({static_cast<int>(damage.bottom), entry.height, pixels.height});
    for (int y = std::max<int>(0, damage.top); y < bottom; ++y) {
      for (int x = std::max<int>(0, damage.left); x < right; ++x) {
        // The source steps by its stride, the copy by the surface's width; entry.pixels must
        // therefore hold width times height pixels.
        entry.pixels[static_cast<std::size_t>(y) * entry.width + x] =
            pixels.pixels[static_cast<std::size_t>(y) * pixels.stride + x];
      }
    }
    // Counts calls, not pixels: damage that clips to nothing still adds one.
    ++entry.presentCount;
  }
  changed();
}

void HeadlessDisplay::setClipboardText(std::string_view cp932) {
  {
    std::lock_guard lock(m_mutex);
    m_clipboard = std::string(cp932);
  }
  changed();
}

SIZE HeadlessDisplay::screenSize() const { return SIZE{m_options.screenWidth, m_options.screenHeight}; }

// Returns a whole copy, pixels included, so the caller can examine it without the lock while the
// window's thread goes on drawing.
std::optional<HeadlessSurface> HeadlessDisplay::surface(HWND surface) const {
  std::lock_guard lock(m_mutex);
  auto it = m_surfaces.find(surface);
  if (it == m_surfaces.end()) {
    return std::nullopt;
  }
  return it->second;
}

std::vector<HWND> HeadlessDisplay::surfaces(SurfaceKind kind) const {
  std::lock_guard lock(m_mutex);
  std::vector<HWND> result;
  for (HWND handle : m_order) {
    // createSurface enters a handle in the map and in m_order under one lock, so at() finds it.
    const HeadlessSurface& entry = m_surfaces.at(handle);
    if (!entry.destroyed && entry.setup.kind == kind) {
      result.push_back(handle);
    }
  }
  return result;
}

std::string HeadlessDisplay::title(HWND surface) const {
  std::lock_guard lock(m_mutex);
  auto it = m_surfaces.find(surface);
  return it == m_surfaces.end() ? std::string() : it->second.setup.title;
}

bool HeadlessDisplay::isVisible(HWND surface) const {
  std::lock_guard lock(m_mutex);
  auto it = m_surfaces.find(surface);
  return it != m_surfaces.end() && it->second.visible;
}

// Gives 0 for an unknown surface or a point outside it, which a black pixel gives as well; callers
// that must tell these apart need surface().
std::uint32_t HeadlessDisplay::pixel(HWND surface, int x, int y) const {
  std::lock_guard lock(m_mutex);
  auto it = m_surfaces.find(surface);
  if (it == m_surfaces.end() || x < 0 || y < 0 || x >= it->second.width || y >= it->second.height) {
    return 0;
  }
  return it->second.pixels[static_cast<std::size_t>(y) * it->second.width + x];
}

std::string HeadlessDisplay::clipboardText() const {
  std::lock_guard lock(m_mutex);
  return m_clipboard;
}

bool HeadlessDisplay::waitUntil(const std::function<bool(const HeadlessDisplay&)>& condition,
                                std::chrono::milliseconds timeout) {
  // The deadline is fixed once, so a steady stream of changes cannot stretch the wait.
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(m_mutex);
  for (;;) {
    // The condition reads the display through its public members, which take the lock.
    lock.unlock();
    // Tested before the first wait, so a condition that already holds returns at once, even with a
    // timeout of zero. It runs on the caller's thread, again after each wake-up, and so should
    // have no effects that must happen only once.
    bool holds = condition(*this);
    lock.lock();
    if (holds) {
      return true;
    }
    if (m_changed.wait_until(lock, deadline) == std::cv_status::timeout) {
      lock.unlock();
      // One last test at the deadline: the condition decides the result, not the timeout.
      return condition(*this);
    }
  }
}

// `known` holds the handles seen before the action that opens the window. A new surface that is
// still hidden is passed over until showSurface wakes the wait; null means that none appeared in
// time.
HWND HeadlessDisplay::waitForNewSurface(SurfaceKind kind, const std::vector<HWND>& known,
                                        std::chrono::milliseconds timeout) {
  HWND found = nullptr;
  waitUntil(
      [&](const HeadlessDisplay& display) {
        for (HWND candidate : display.surfaces(kind)) {
          if (std::find(known.begin(), known.end(), candidate) == known.end() && display.isVisible(candidate)) {
            found = candidate;
            return true;
          }
        }
        return false;
      },
      timeout);
  return found;
}

// The modifiers travel only as flags on both the press and the release; no key events of their own
// are sent for Alt, Shift or Control.
void HeadlessDisplay::pressKey(HWND surface, UINT virtualKey, bool alt, bool shift, bool control) {
  KeyInput key;
  key.virtualKey = virtualKey;
  key.alt = alt;
  key.shift = shift;
  key.control = control;
  key.down = true;
  m_sink.keyboard(surface, key);
  key.down = false;
  m_sink.keyboard(surface, key);
}

void HeadlessDisplay::typeText(HWND surface, std::string_view cp932) { m_sink.characters(surface, cp932); }

// The pointer moves to the spot first, as a real mouse would. The press carries its button's flag,
// the release carries none because the button is no longer down.
void HeadlessDisplay::click(HWND surface, int x, int y, bool right) {
  m_sink.mouse(surface, WM_MOUSEMOVE, x, y, 0);
  m_sink.mouse(surface, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, x, y, right ? MK_RBUTTON : MK_LBUTTON);
  m_sink.mouse(surface, right ? WM_RBUTTONUP : WM_LBUTTONUP, x, y, 0);
}

void HeadlessDisplay::moveMouse(HWND surface, int x, int y) { m_sink.mouse(surface, WM_MOUSEMOVE, x, y, 0); }

void HeadlessDisplay::setInputSpot(HWND surface, int x, int y) {
  {
    std::lock_guard lock(m_mutex);
    auto found = m_surfaces.find(surface);
    if (found == m_surfaces.end() || found->second.destroyed) {
      return;
    }
    found->second.inputSpot = POINT{x, y};
  }
  changed();
}

POINT HeadlessDisplay::inputSpot(HWND surface) const {
  std::lock_guard lock(m_mutex);
  auto found = m_surfaces.find(surface);
  return found == m_surfaces.end() ? POINT{0, 0} : found->second.inputSpot;
}

PointerShape HeadlessDisplay::pointer(HWND surface) const {
  std::lock_guard lock(m_mutex);
  auto found = m_surfaces.find(surface);
  return found == m_surfaces.end() ? PointerShape::Arrow : found->second.pointer;
}

void HeadlessDisplay::requestClose(HWND surface) { m_sink.closeRequested(surface); }

// The record takes the new size before the sink hears of it, so whoever handles the message
// already finds the surface resized. The top-left corner stays: a left edge of 100 and a width of
// 300 put the right edge at 400.
void HeadlessDisplay::resizeByUser(HWND surface, int width, int height) {
  {
    std::lock_guard lock(m_mutex);
    auto it = m_surfaces.find(surface);
    if (it == m_surfaces.end() || it->second.destroyed) {
      return;
    }
    RECT client = it->second.setup.client;
    client.right = client.left + width;
    client.bottom = client.top + height;
    it->second.place(client);
  }
  changed();
  m_sink.resized(surface, width, height);
}

// Only passes the reason on; the surfaces and the clipboard text stay readable.
void HeadlessDisplay::loseConnection(std::string_view reason) { m_sink.connectionLost(reason); }

} // namespace platform
