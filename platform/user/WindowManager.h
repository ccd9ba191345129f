#pragma once
// The process's window manager: the window classes, the window tree, the chosen display, and the
// way from display input to the owning thread's queue. One lock guards the classes and the tree;
// it is never held while a window procedure or the display runs.

#include "platform/api/User.h"
#include "platform/display/Display.h"
#include "platform/display/DisplayBackend.h"
#include "platform/user/Window.h"
#include "platform/user/WindowClass.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform {

using DisplayFactory = std::function<std::unique_ptr<Display>(DisplaySink&)>;

class WindowManager {
public:
  static WindowManager& instance();
  // Stops the display first: its thread may still be handing input to the sink. A display still
  // open here (the program did not end through endDisplay) is closed without any hand-over.
  ~WindowManager();

  std::mutex& mutex() { return m_mutex; }

  // ---- under the lock ----
  Window* find(HWND handle);
  HWND add(std::shared_ptr<Window> window);
  void remove(HWND handle);
  std::shared_ptr<WindowClass> findClass(std::string_view name);
  bool addClass(std::shared_ptr<WindowClass> windowClass);
  bool removeClass(std::string_view name);
  HWND topLevelOf(HWND handle);
  // The window's client rectangle in its own client coordinates.
  RECT clientRect(const Window& window);
  // Where the window's client origin lies in its top-level window's client area.
  POINT clientOriginInTopLevel(const Window& window);
  // The window's client origin in screen coordinates.
  POINT clientOriginOnScreen(const Window& window);
  // The part of the window's client area that is not cut away by its ancestors, in its own client
  // coordinates.
  RECT visibleClientRect(const Window& window);
  // The frame around a client area: left, top, right and bottom thickness.
  RECT frameInsets(const Window& window);
  // True when the window and all its ancestors are visible.
  bool isShowing(const Window& window);
  // Every window of the thread whose queue is given, parents before children, the ones lower in
  // the z-order first: the order in which they are painted.
  HWND firstWindowNeedingPaint(const ThreadQueue& queue);
  // The window itself when it is the queue's, shown and needs painting; else null.
  HWND windowNeedingPaint(const ThreadQueue& queue, HWND handle);
  // The deepest visible child at a point given in the top-level's client coordinates.
  HWND childAtPoint(HWND topLevel, POINT pointInTopLevel, POINT& pointInChild);
  HWND desktopHandle() const { return m_desktop; }
  std::vector<HWND> windowsOfThread(const ThreadQueue& queue);
  // False while the surface's window is disabled (a modal dialog is up for it): the user's keys,
  // clicks and close requests are then dropped.
  bool acceptsInput(const Window& surface);
  std::vector<HWND> topLevelsOfThread(const ThreadQueue& queue);

  // ---- without the lock ----
  // The display chosen; a window cannot be made or shown before the choice.
  Display& display();
  // The choice itself, of the first backend in the list that opens (only headless ones in a batch
  // run); the first caller wins. Says on standard error which backends did not open. Returns
  // true when headless is in use.
  bool chooseDisplay(std::span<const DisplayBackend* const> backends, bool batch);
  bool isHeadless();
  // For tests: uses the display that the factory makes (the first choice only).
  Display& useDisplay(const DisplayFactory& factory, bool headless);
  // The display, if one was chosen already.
  Display* displayIfChosen();
  // The program ends: the display keeps the clipboard's text safe and closes (PlatformEndDisplay).
  void endDisplay();

  DisplaySink& sink();

  // Queues a key press for the window's thread (display input or injected input).
  void postKeyboard(HWND surface, const KeyInput& key);
  void postCharacters(HWND surface, std::string_view cp932);
  void postMouse(HWND surface, UINT message, int x, int y, WPARAM keyState);
  void postDisplayEvent(HWND surface, InputEvent event);
  void connectionLost(std::string_view reason);
  // Another program destroyed a top-level window's surface: the program ends as after a loss.
  void destroyedElsewhere();

  // The keyboard focus of each thread (keys go to it when it lies in the surface they arrive on).
  HWND focusOf(DWORD threadId);
  void setFocusOf(DWORD threadId, HWND window);
  HWND captureOf(DWORD threadId);
  void setCaptureOf(DWORD threadId, HWND window);

private:
  WindowManager();
  // Says why once, then has every thread with windows destroy them and end its loop with 1.
  void endEveryLoop(const std::string& why);

  std::mutex m_mutex;
  std::unordered_map<ULONG_PTR, std::shared_ptr<Window>> m_windows;
  std::vector<HWND> m_topLevels;                                 // in creation order
  std::map<std::string, std::shared_ptr<WindowClass>> m_classes; // keyed by lower-case name
  ULONG_PTR m_nextHandle = 0x10000;
  ATOM m_nextAtom = 0xC000;
  HWND m_desktop = nullptr;
  std::unordered_map<DWORD, HWND> m_focus;
  std::unordered_map<DWORD, HWND> m_capture;

  std::mutex m_displayMutex;
  std::unique_ptr<Display> m_display;
  bool m_headless = true;
  std::unique_ptr<DisplaySink> m_sink;
};

// Small helpers shared by the window-manager sources.
inline bool rectIsEmpty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }
RECT intersect(const RECT& a, const RECT& b);
RECT unite(const RECT& a, const RECT& b);
RECT offset(const RECT& rect, int dx, int dy);
// A point as the lParam of mouse, move and size messages: x in the low word, y in the high word.
inline LPARAM pointParam(int x, int y) {
  return static_cast<LPARAM>(
      MAKELONG(static_cast<WORD>(static_cast<SHORT>(x)), static_cast<WORD>(static_cast<SHORT>(y))));
}

// Calls a window procedure on this thread (the caller made sure the window is the thread's own).
LRESULT callProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace platform
