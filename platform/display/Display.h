#pragma once
// The only interface between the window manager (platform/user) and a screen.
//
// A display shows top-level surfaces: one per top-level window, holding that window's client area.
// The window manager owns every surface's pixels (a 32-bit buffer per top-level window) and hands
// the display a damaged rectangle of them to show. Input goes the other way, through a DisplaySink:
// the backend reports what happened and the window manager queues it for the thread that owns the
// window. A backend never calls a window procedure.
//
//   call              synchronous?                                 called from
//   ----------------  -------------------------------------------  ---------------------------------
//   createSurface     yes: the surface exists when it returns       the window's owning thread
//   destroySurface    may be queued; later calls on it are ignored  the window's owning thread
//   showSurface       may be queued                                the window's owning thread
//   hideSurface       may be queued                                the window's owning thread
//   placeSurface      may be queued (move and resize together)     the window's owning thread
//   setTitle          may be queued; the text is copied            the window's owning thread
//   setIcon           may be queued; the pixels are copied         the window's owning thread
//   setPointer        may be queued                                the window's owning thread
//   setInputSpot      may be queued                                the window's owning thread
//   present           yes: the rectangle is copied before return   the window's owning thread
//   setClipboardText  yes: the text is copied before return        any thread
//   keepClipboard     yes: returns once the text is in safe hands  the thread that ends the program
//   requestState      may be queued; the sink reports the outcome  the window's owning thread
//   beginMoveOrSize   may be queued                                the window's owning thread
//   answerPing        may be queued                                the window's owning thread
//   screenSize        yes                                          any thread
//   workArea          yes                                          any thread
//   windowManagerRuns yes                                          any thread
//   showsDialogs      yes                                          any thread
//   dotsPerInch       yes: fixed for the display's life             any thread
//
// Different windows may belong to different threads, so every call must be safe to make from
// several threads at once. Surfaces are named by the HWND of their top-level window.
//
// Sink calls come from the backend's own thread (or, for the headless backend, from the thread
// that injects input). The window manager only queues them, so they return at once.

#include "platform/api/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// A read-only view of 32-bit pixels, one row after another. Window buffers hold 0x00RRGGBB;
// icons hold 0xAARRGGBB.
struct PixelView {
  const std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0; // pixels from the start of one row to the start of the next
};

enum class SurfaceKind {
  TopLevel, // an ordinary application window
  Dialog,   // a modal dialog, transient for its owner
  Menu      // a popup menu: no decoration, takes the pointer and keyboard while shown
};

// The pointer's shapes, as the cursors the program loads name them.
enum class PointerShape { Arrow, TextBeam, Busy, ResizeLeftRight };

struct SurfaceSetup {
  SurfaceKind kind = SurfaceKind::TopLevel;
  HWND owner = nullptr;    // the owner's surface for Dialog and Menu; may be null
  RECT client{};           // the client area in screen coordinates
  std::string title;       // CP932
  bool positioned = false; // the program chose the position; else the desktop may place it
  SIZE minimum{};          // the smallest client size the user may give it
  bool fixedSize = false;  // the user may not resize it at all
};

// How a top-level surface is shown, as the desktop's window manager sees it.
enum class SurfaceState { Normal, Maximized, Minimized };

// Keyboard and mouse input, in the window manager's terms.
struct KeyInput {
  UINT virtualKey = 0; // VK_* code
  bool down = true;
  bool repeat = false; // a key held down that repeats
  bool alt = false;    // Alt held: the key becomes a system key
  bool shift = false;
  bool control = false;
};

class DisplaySink {
public:
  virtual ~DisplaySink() = default;
  virtual void keyboard(HWND surface, const KeyInput& key) = 0;
  // The characters typed, in CP932 (one or two bytes for one character).
  virtual void characters(HWND surface, std::string_view cp932) = 0;
  // message is one of WM_MOUSEMOVE, WM_[LMR]BUTTON(DOWN|UP), WM_MOUSEWHEEL; x and y are client
  // coordinates of the surface; keyState holds the MK_* flags (for the wheel, the delta is in
  // the high word as the platform has it).
  virtual void mouse(HWND surface, UINT message, int x, int y, WPARAM keyState) = 0;
  // The user asked to close the window (the close button of the desktop's window manager).
  virtual void closeRequested(HWND surface) = 0;
  // The surface's client area now has this size (the desktop's window manager resized it).
  virtual void resized(HWND surface, int width, int height) = 0;
  // The surface's client area now starts at this screen position.
  virtual void moved(HWND surface, int x, int y) = 0;
  // Part of the surface must be shown again; the window manager presents it from its buffer.
  virtual void exposed(HWND surface, const RECT& area) = 0;
  // The connection to the screen is gone. The program ends with exit code 1 after saying why.
  virtual void connectionLost(std::string_view reason) = 0;
  // The desktop's window manager now shows the surface so (maximized by its title bar, say).
  virtual void stateChanged(HWND surface, SurfaceState state) = 0;
  // The desktop asks whether the program still answers: once the window's thread takes this from
  // its queue, it hands the token back through answerPing.
  virtual void pinged(HWND surface, long token) = 0;
  // Another program destroyed the surface. The program ends as when the connection is lost.
  virtual void destroyedElsewhere(HWND surface) = 0;
};

class Display {
public:
  virtual ~Display() = default;

  virtual bool createSurface(HWND surface, const SurfaceSetup& setup) = 0;
  virtual void destroySurface(HWND surface) = 0;
  virtual void showSurface(HWND surface) = 0;
  virtual void hideSurface(HWND surface) = 0;
  virtual void placeSurface(HWND surface, const RECT& client) = 0;
  virtual void setTitle(HWND surface, std::string_view cp932) = 0;
  virtual void setIcon(HWND surface, const PixelView& argb) = 0;
  // The pointer's shape while it is over the surface.
  virtual void setPointer(HWND surface, PointerShape shape) = 0;
  // Where text being composed by the desktop's input method is to appear: the left end of the
  // caret's baseline, in the surface's client coordinates.
  virtual void setInputSpot(HWND surface, int x, int y) = 0;
  virtual void present(HWND surface, const PixelView& pixels, const RECT& damage) = 0;
  // The program now owns the clipboard with this text (CP932, without the terminating NUL).
  virtual void setClipboardText(std::string_view cp932) = 0;
  // The program ends (PlatformEndDisplay, on its way out of main, never from a destructor): every
  // surface is gone, the input method is closed, and a text the program still offers on the
  // clipboard must outlive it (handed to a clipboard manager, or to a process that keeps serving
  // it). Returns within a bound of its own, under a second, however slow or stopped the desktop's
  // other clients are. No other call may follow.
  virtual void keepClipboard() = 0;
  // Asks the desktop's window manager to show the surface so; with none running, the caller
  // places the surface itself.
  virtual void requestState(HWND surface, SurfaceState state) = 0;
  // Lets the user move (or size) the surface with the keyboard, through the window manager.
  virtual void beginMoveOrSize(HWND surface, bool size) = 0;
  virtual void answerPing(HWND surface, long token) = 0;
  virtual SIZE screenSize() const = 0;
  // The part of the screen that windows may cover (without the desktop's panels).
  virtual RECT workArea() = 0;
  // True when a desktop window manager looks after the surfaces (frames, maximizing, minimizing).
  virtual bool windowManagerRuns() = 0;
  // False when modal dialogs cannot be shown to anyone (the headless display of a batch run):
  // a message box then writes its text to standard error and returns at once.
  virtual bool showsDialogs() const = 0;
  // The screen's resolution as the desktop gives it (96 when it says nothing): fonts, metrics,
  // the main window and the icon are sized for it.
  virtual int dotsPerInch() const { return 96; }
};

} // namespace platform
