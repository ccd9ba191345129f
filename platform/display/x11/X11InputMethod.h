#pragma once
// The desktop's input method (ibus, fcitx, uim, ... over XIM): one input context per top-level
// surface, and the text it commits handed on as typed characters. Keys go to the input method
// first (filter); what it passes on, and what it commits, is read back with lookup. When no input
// method can be opened (none running, or XMODIFIERS names one that is not), lookup is the plain
// keyboard's, so typing works without one. An input method that goes away later is dropped and the
// plain keyboard takes over.
//
// Styles, in the order taken: over-the-spot (the input method draws the text being composed at
// the caret the program gives with setSpot; Xlib needs a font set for it), then root (it draws it
// in a window of its own).
//
// Made on the thread that opens the display, before the backend thread starts (the locale is set
// for the opening only, while no other thread runs); every other member runs on the backend thread.

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <unordered_map>

namespace platform {

class X11InputMethod {
public:
  explicit X11InputMethod(::Display* display);
  ~X11InputMethod();
  X11InputMethod(const X11InputMethod&) = delete;
  X11InputMethod& operator=(const X11InputMethod&) = delete;

  bool isOpen() const { return m_method != nullptr; }

  // Gives a window its input context; the window's event mask gets what the method asks for.
  void attach(Window window);
  void detach(Window window);
  // True when the input method took the event: the program must not handle it.
  bool filter(XEvent& event);
  // What a key press in a window with an input context types, in UTF-8: the text the input method
  // committed, or the key's own character it passed on. None for a window without a context.
  std::optional<std::string> lookup(XKeyEvent& event);
  // Where the caret is in the window (the baseline's left end), for over-the-spot composing.
  void setSpot(Window window, int x, int y);

private:
  static void destroyed(XIM method, XPointer self, XPointer);
  void open();

  ::Display* m_display;
  XIM m_method = nullptr;
  XFontSet m_fontSet = nullptr;
  bool m_overTheSpot = false; // offered by the method
  bool m_root = false;
  struct Context {
    XIC context;
    bool overTheSpot;
  };
  std::unordered_map<Window, Context> m_contexts;
};

} // namespace platform
