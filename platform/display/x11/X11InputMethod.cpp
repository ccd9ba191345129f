#include "platform/display/x11/X11InputMethod.h"

#include <X11/Xlocale.h>
#include <X11/Xutil.h>

#include <X11/Xatom.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

namespace platform {

namespace {

constexpr unsigned long OVER_THE_SPOT = XIMPreeditPosition | XIMStatusNothing;
constexpr unsigned long ROOT = XIMPreeditNothing | XIMStatusNothing;

bool offers(XIM method, unsigned long style) {
  XIMStyles* styles = nullptr;
  if (XGetIMValues(method, XNQueryInputStyle, &styles, nullptr) != nullptr || styles == nullptr) {
    return false;
  }
  bool found = false;
  for (unsigned short i = 0; i < styles->count_styles; ++i) {
    found = found || styles->supported_styles[i] == style;
  }
  XFree(styles);
  return found;
}

} // namespace

X11InputMethod::X11InputMethod(::Display* display)
    : m_display(display), m_locales(XInternAtom(display, "LOCALES", False)),
      m_answerProperty(XInternAtom(display, "_TAMSA_INPUT_METHOD_ANSWER", False)) {
  XSetWindowAttributes attributes = {};
  attributes.override_redirect = True;
  m_window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                           CWOverrideRedirect, &attributes);
  Atom selection = serverSelection();
  if (selection == None) {
    open();
    return;
  }
  // The answer comes as a SelectionNotify to the backend thread's loop, which then opens it.
  ask(selection);
  m_asked = selection;
}

X11InputMethod::~X11InputMethod() {
  close();
  XDestroyWindow(m_display, m_window);
}

void X11InputMethod::close() {
  if (m_closed) {
    return;
  }
  m_closed = true;
  m_asked = None;
  if (m_method && m_serverless) {
    for (auto& [window, made] : m_contexts) {
      XDestroyIC(made.context);
    }
    for (XIC context : m_retired) {
      XDestroyIC(context);
    }
    XCloseIM(m_method);
  } else if (m_method) {
    // Destroying a context or closing the method waits for the server's answer without a bound,
    // and a server that has stopped never gives it. The method stays reachable, for leak checkers,
    // and goes with the connection; filter no longer hands it events, so nothing of it runs again.
    static std::vector<XIM> leftOpen;
    leftOpen.push_back(m_method);
  }
  m_contexts.clear();
  m_retired.clear();
  m_method = nullptr;
  if (m_fontSet) {
    XFreeFontSet(m_display, m_fontSet);
    m_fontSet = nullptr;
  }
}

Atom X11InputMethod::serverSelection() {
  // XMODIFIERS holds "@im=NAME" (among other modifiers); without a name Xlib takes the first server
  // that the root's XIM_SERVERS lists.
  std::string name;
  if (const char* modifiers = std::getenv("XMODIFIERS")) {
    std::string const all = modifiers;
    if (std::size_t at = all.find("@im="); at != std::string::npos) {
      name = all.substr(at + 4, all.find('@', at + 4) - (at + 4));
    }
  }
  if (name == "none" || name == "local") {
    return None;
  }
  Atom selection = None;
  if (!name.empty()) {
    selection = XInternAtom(m_display, ("@server=" + name).c_str(), True);
  } else {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    Atom servers = XInternAtom(m_display, "XIM_SERVERS", True);
    if (servers != None &&
        XGetWindowProperty(m_display, DefaultRootWindow(m_display), servers, 0, 1024, False, XA_ATOM, &type, &format,
                           &count, &remaining, &data) == Success &&
        data != nullptr) {
      if (format == 32 && count > 0) {
        selection = static_cast<Atom>(reinterpret_cast<long*>(data)[0]);
      }
      XFree(data);
    }
  }
  if (selection == None || XGetSelectionOwner(m_display, selection) == None) {
    return None;
  }
  return selection;
}

void X11InputMethod::ask(Atom selection) {
  XDeleteProperty(m_display, m_window, m_answerProperty);
  XConvertSelection(m_display, selection, m_locales, m_answerProperty, m_window, CurrentTime);
  XFlush(m_display);
}

bool X11InputMethod::selectionNotify(const XSelectionEvent& event) {
  if (event.requestor != m_window) {
    return false;
  }
  if (m_asked != None && event.selection == m_asked && !m_closed && !m_method) {
    m_asked = None;
    XDeleteProperty(m_display, m_window, m_answerProperty);
    open();
  }
  return true;
}

void X11InputMethod::open() {
  // Xlib talks to the input method in the locale's encoding, and the program's own locale is the
  // plain C one: the method is opened under UTF-8, which keeps for the method's life. This runs on
  // the backend thread while other threads work; they use no character classification that
  // differs between C and C.UTF-8 for their bytes.
  m_serverless = serverSelection() == None;
  std::string const previous = std::setlocale(LC_CTYPE, nullptr) ? std::setlocale(LC_CTYPE, nullptr) : "C";
  if (std::setlocale(LC_CTYPE, "C.UTF-8") && XSupportsLocale() && XSetLocaleModifiers("") != nullptr) {
    m_method = XOpenIM(m_display, nullptr, nullptr, nullptr);
    if (m_method && offers(m_method, OVER_THE_SPOT)) {
      char** missing = nullptr;
      int missingCount = 0;
      char* fallback = nullptr;
      m_fontSet =
          XCreateFontSet(m_display, "-*-*-medium-r-normal--14-*-*-*-*-*-*-*,*", &missing, &missingCount, &fallback);
      if (missing) {
        XFreeStringList(missing);
      }
    }
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  if (!m_method) {
    return;
  }
  m_overTheSpot = m_fontSet != nullptr && offers(m_method, OVER_THE_SPOT);
  m_root = offers(m_method, ROOT);
  if (!m_overTheSpot && !m_root) {
    XCloseIM(m_method);
    m_method = nullptr;
    return;
  }
  XIMCallback onDestroy{reinterpret_cast<XPointer>(this), reinterpret_cast<XIMProc>(&X11InputMethod::destroyed)};
  XSetIMValues(m_method, XNDestroyCallback, &onDestroy, nullptr);
  for (Window window : m_windows) {
    attachNow(window);
  }
}

void X11InputMethod::destroyed(XIM, XPointer self, XPointer) {
  // The server went away: its contexts are gone with it and must not be destroyed again.
  auto* method = reinterpret_cast<X11InputMethod*>(self);
  method->m_contexts.clear();
  method->m_retired.clear();
  method->m_method = nullptr;
}

void X11InputMethod::attach(Window window) {
  m_windows.insert(window);
  attachNow(window);
}

void X11InputMethod::attachNow(Window window) {
  if (!m_method || m_contexts.count(window) != 0) {
    return;
  }
  XIC context = nullptr;
  bool overTheSpot = false;
  if (m_overTheSpot) {
    XPoint spot{0, 0};
    XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &spot, XNFontSet, m_fontSet, nullptr);
    context = XCreateIC(m_method, XNInputStyle, OVER_THE_SPOT, XNClientWindow, window, XNFocusWindow, window,
                        XNPreeditAttributes, preedit, nullptr);
    XFree(preedit);
    overTheSpot = context != nullptr;
  }
  if (!context && m_root) {
    context = XCreateIC(m_method, XNInputStyle, ROOT, XNClientWindow, window, XNFocusWindow, window, nullptr);
  }
  if (!context) {
    return;
  }
  long wanted = 0;
  XGetICValues(context, XNFilterEvents, &wanted, nullptr);
  XWindowAttributes attributes{};
  if (wanted != 0 && XGetWindowAttributes(m_display, window, &attributes)) {
    XSelectInput(m_display, window, attributes.your_event_mask | wanted);
  }
  XSetICFocus(context);
  m_contexts[window] = Context{context, overTheSpot};
}

void X11InputMethod::detach(Window window) {
  m_windows.erase(window);
  auto found = m_contexts.find(window);
  if (found == m_contexts.end()) {
    return;
  }
  // Destroying a context waits for the server's answer: it waits for close, which asks first.
  m_retired.push_back(found->second.context);
  m_contexts.erase(found);
}

bool X11InputMethod::filter(XEvent& event) { return !m_closed && XFilterEvent(&event, None) == True; }

std::optional<std::string> X11InputMethod::lookup(XKeyEvent& event) {
  auto found = m_contexts.find(event.window);
  if (found == m_contexts.end()) {
    return std::nullopt;
  }
  std::vector<char> buffer(64);
  KeySym keysym = NoSymbol;
  Status status = 0;
  int length = Xutf8LookupString(found->second.context, &event, buffer.data(), static_cast<int>(buffer.size()), &keysym,
                                 &status);
  if (status == XBufferOverflow) {
    buffer.resize(static_cast<std::size_t>(length) + 1);
    length = Xutf8LookupString(found->second.context, &event, buffer.data(), static_cast<int>(buffer.size()), &keysym,
                               &status);
  }
  if ((status != XLookupChars && status != XLookupBoth) || length <= 0) {
    return std::string();
  }
  return std::string(buffer.data(), static_cast<std::size_t>(length));
}

void X11InputMethod::setSpot(Window window, int x, int y) {
  auto found = m_contexts.find(window);
  if (found == m_contexts.end() || !found->second.overTheSpot) {
    return;
  }
  XPoint spot{static_cast<short>(x), static_cast<short>(y)};
  XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
  XSetICValues(found->second.context, XNPreeditAttributes, preedit, nullptr);
  XFree(preedit);
}

} // namespace platform
