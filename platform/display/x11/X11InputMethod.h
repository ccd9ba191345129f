#pragma once
// The desktop's input method (ibus, fcitx, uim, ... over XIM): one input context per top-level
// surface, and the text it commits handed on as typed characters. Keys go to the input method
// first (filter); what it passes on, and what it commits, is read back with lookup. When no input
// method is open (none running, XMODIFIERS names one that is not, or its server has not answered
// yet), lookup is the plain keyboard's, so typing works without one. An input method that goes
// away later is dropped and the plain keyboard takes over.
//
// Xlib waits for an input-method server without any bound, so the server is asked first: the
// selection it owns is asked for its LOCALES, which a live server answers at once. The method is
// opened only once that answer has come (selectionNotify), however late, and then every window
// attached meanwhile gets its context; nothing waits for it. A server that stops answering later
// must not hold up the end either, and whether it still answers cannot be known without waiting:
// close says nothing to a server at all. Its contexts and the method go with the connection, as
// they go with any client that ends, and the server forgets them when it sees the client's windows
// go (Xlib's own close of the display sends the server nothing).
//
// Styles, in the order taken: over-the-spot (the input method draws the text being composed at
// the caret the program gives with setSpot; Xlib needs a font set for it), then root (it draws it
// in a window of its own).
//
// Made and used on the backend thread only, once the first frame is on the screen (X11Display).

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {

class X11InputMethod {
public:
  explicit X11InputMethod(::Display* display);
  // Closes the method as close does.
  ~X11InputMethod();
  X11InputMethod(const X11InputMethod&) = delete;
  X11InputMethod& operator=(const X11InputMethod&) = delete;

  bool isOpen() const { return m_method != nullptr; }

  // Gives a window its input context (now, or when the method opens); the window's event mask
  // gets what the method asks for.
  void attach(Window window);
  void detach(Window window);
  // True when the input method took the event: the program must not handle it. After close the
  // method takes nothing.
  bool filter(XEvent& event);
  // The server's answer to the question asked at start: the method opens now. False for a
  // selection event that is not that answer.
  bool selectionNotify(const XSelectionEvent& event);
  // What a key press in a window with an input context types, in UTF-8: the text the input method
  // committed, or the key's own character it passed on. None for a window without a context.
  std::optional<std::string> lookup(XKeyEvent& event);
  // Where the caret is in the window (the baseline's left end), for over-the-spot composing.
  void setSpot(Window window, int x, int y);
  // Ends the method without a word to its server: Xlib's own local method is closed, a server's
  // method and its contexts are left to go with the connection. Nothing is opened after it.
  void close();

private:
  static void destroyed(XIM method, XPointer self, XPointer);
  // The server's selection ("@server=NAME") that XMODIFIERS names, or the first one the root lists;
  // None when no server owns one (Xlib then opens its own local method, which waits for nobody).
  Atom serverSelection();
  // Asks the server for its LOCALES; the answer is a SelectionNotify on m_window.
  void ask(Atom selection);
  void open();
  void attachNow(Window window);

  ::Display* m_display;
  Window m_window = None; // receives the server's answers
  Atom m_locales;
  Atom m_answerProperty;
  Atom m_asked = None; // the selection asked at start, until it answers
  bool m_closed = false;
  bool m_serverless = false; // the method open is Xlib's own, which needs no server
  XIM m_method = nullptr;
  XFontSet m_fontSet = nullptr;
  bool m_overTheSpot = false; // offered by the method
  bool m_root = false;
  struct Context {
    XIC context;
    bool overTheSpot;
  };
  std::unordered_map<Window, Context> m_contexts;
  std::vector<XIC> m_retired;           // of windows detached, destroyed by close for Xlib's own method
  std::unordered_set<Window> m_windows; // every window attached, with a context or waiting for one
};

} // namespace platform
