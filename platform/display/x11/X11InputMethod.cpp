#include "platform/display/x11/X11InputMethod.h"

#include <X11/Xlocale.h>
#include <X11/Xutil.h>

#include <clocale>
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

X11InputMethod::X11InputMethod(::Display* display) : m_display(display) { open(); }

X11InputMethod::~X11InputMethod() {
  for (auto& [window, made] : m_contexts) {
    XDestroyIC(made.context);
  }
  m_contexts.clear();
  if (m_method) {
    XCloseIM(m_method);
  }
  if (m_fontSet) {
    XFreeFontSet(m_display, m_fontSet);
  }
}

void X11InputMethod::open() {
  // Xlib talks to the input method in the locale's encoding, and the program's own locale is the
  // plain C one: the method is opened under UTF-8, which keeps for the method's life.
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
}

void X11InputMethod::destroyed(XIM, XPointer self, XPointer) {
  // The server went away: its contexts are gone with it and must not be destroyed again.
  auto* method = reinterpret_cast<X11InputMethod*>(self);
  method->m_contexts.clear();
  method->m_method = nullptr;
}

void X11InputMethod::attach(Window window) {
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
  auto found = m_contexts.find(window);
  if (found == m_contexts.end()) {
    return;
  }
  XDestroyIC(found->second.context);
  m_contexts.erase(found);
}

bool X11InputMethod::filter(XEvent& event) { return XFilterEvent(&event, None) == True; }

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
