#pragma once
// The X11 display: the Display interface over one X11Connection. Every call either runs on the
// backend thread and waits (createSurface) or copies what it was given and queues it there; the
// surfaces, the clipboard and the translation of input live on that thread only. Events are
// wired into the connection's table here, and reach the window manager through the DisplaySink.

#include "platform/display/Display.h"
#include "platform/display/x11/X11Atoms.h"
#include "platform/display/x11/X11Clipboard.h"
#include "platform/display/x11/X11Connection.h"
#include "platform/display/x11/X11Input.h"
#include "platform/display/x11/X11InputMethod.h"
#include "platform/display/x11/X11Surface.h"

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace platform {

// The display named by $DISPLAY, or null with the reason in whyNot when none can be opened.
std::unique_ptr<Display> makeX11Display(DisplaySink& sink, std::string& whyNot);

class X11Display final : public Display {
public:
  X11Display(std::unique_ptr<X11Connection> connection, DisplaySink& sink);
  ~X11Display() override;

  bool createSurface(HWND surface, const SurfaceSetup& setup) override;
  void destroySurface(HWND surface) override;
  void showSurface(HWND surface) override;
  void hideSurface(HWND surface) override;
  void placeSurface(HWND surface, const RECT& client) override;
  void setTitle(HWND surface, std::string_view cp932) override;
  void setIcon(HWND surface, const PixelView& argb) override;
  void setPointer(HWND surface, PointerShape shape) override;
  void setInputSpot(HWND surface, int x, int y) override;
  void present(HWND surface, const PixelView& pixels, const RECT& damage) override;
  void setClipboardText(std::string_view cp932) override;
  void keepClipboard() override;
  void requestState(HWND surface, SurfaceState state) override;
  void beginMoveOrSize(HWND surface, bool size) override;
  void answerPing(HWND surface, long token) override;
  SIZE screenSize() const override { return m_screenSize; }
  RECT workArea() override;
  bool windowManagerRuns() override;
  bool showsDialogs() const override { return true; }
  int dotsPerInch() const override { return m_dotsPerInch; }

  // For tests, any thread. The X window of a surface (None when there is none).
  Window windowOf(HWND surface);
  // Returns once the server has handled every request so far and the backend has handled the
  // events that came before that.
  void settle();
  // How long each INCR transfer started from now on may take (X11Clipboard::transferLimit).
  void setTransferLimit(std::chrono::milliseconds limit);

private:
  void wireEvents();
  // Runs `action` on the backend thread with the surface, if it still exists.
  void withSurface(HWND surface, std::function<void(X11Surface&)> action);
  // Backend thread: the surface of an X window, or null.
  X11Surface* surfaceOf(Window window, HWND& handle);

  void onExpose(XEvent& event);
  void onConfigure(XEvent& event);
  void onMap(XEvent& event);
  void onReparent(XEvent& event);
  void onDestroy(XEvent& event);
  void onClientMessage(XEvent& event);
  void onKey(XEvent& event);
  void onButton(XEvent& event);
  void onMotion(XEvent& event);
  void onMappingChange(XEvent& event);
  void onProperty(XEvent& event);
  // Backend thread: a surface's client origin, learnt from an input event's two coordinates.
  void learnOrigin(HWND handle, X11Surface& surface, int rootX, int rootY, int x, int y);
  void reportPosition(HWND handle, X11Surface& surface, POINT before);
  bool windowManagerRunsHere();
  void takeFocus(X11Surface& surface, Time time);
  void onConnectionLost();
  // Backend thread: opens the input method and gives each top-level surface its input context;
  // asked for once a surface that has been given a frame is on the screen (a surface comes up
  // with its first frame, so that frame is presented before the surface is shown), and opened on
  // the connection's timer a moment later.
  void openInputMethod();
  void openInputMethodLater();

  std::unique_ptr<X11Connection> m_connection;
  DisplaySink& m_sink;
  X11Atoms m_atoms;
  SIZE m_screenSize;
  int m_dotsPerInch;
  bool m_sharedMemory; // the server offers MIT-SHM
  std::unique_ptr<X11Clipboard> m_clipboard;
  X11Input m_input;
  // Made on the backend thread once the first frame is shown (openInputMethod).
  std::unique_ptr<X11InputMethod> m_inputMethod;
  bool m_inputMethodOpened = false; // backend thread
  bool m_framePresented = false;    // backend thread: a surface has been given its first frame
  // Opening the input method takes the backend thread for several milliseconds (the locale's
  // compose table), so it waits a moment after the first frame, for the frames that follow it
  // closely (the list's column headings, which the pass inserts) to be out first.
  static constexpr std::chrono::milliseconds INPUT_METHOD_DELAY{20};
  std::optional<std::chrono::steady_clock::time_point> m_inputMethodDue; // backend thread
  bool m_ending = false; // backend thread: the program is handing its clipboard over
  std::unordered_map<HWND, std::unique_ptr<X11Surface>> m_surfaces;
  std::unordered_map<Window, HWND> m_handles;
  // Pings not answered yet, by token: the reply is the same message sent back to the root.
  std::unordered_map<long, XClientMessageEvent> m_pings;
  long m_nextPing = 1;
  // The pointer shapes made so far (backend thread), by PointerShape.
  std::array<Cursor, 4> m_pointers{};
};

} // namespace platform
