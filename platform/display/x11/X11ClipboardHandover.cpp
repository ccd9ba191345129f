#include "platform/display/x11/X11ClipboardHandover.h"

#include "platform/display/x11/X11ClipboardKeeper.h"

#include <X11/Xatom.h>

#include <memory>
#include <poll.h>

namespace platform {

X11ClipboardHandover::X11ClipboardHandover(::Display* display, const X11Atoms& atoms, X11Clipboard& clipboard)
    : m_display(display), m_atoms(atoms), m_clipboard(clipboard) {}

X11ClipboardHandover::Outcome X11ClipboardHandover::run() {
  std::shared_ptr<const std::string> text = m_clipboard.text();
  if (text == nullptr) {
    return Outcome::NothingToKeep;
  }
  const Clock::time_point deadline = Clock::now() + limit;
  const Clock::time_point managerDeadline = deadline - keeperShare;
  // The keeper takes the selection only if nobody has taken it since this time.
  Time since = m_clipboard.ownedSince();
  bool saved = toManager(managerDeadline);
  if (m_clipboard.owns()) {
    // No manager, or one that did not take the selection over (in time).
  } else if (!saved) {
    // Another client took the selection while the manager was asked: the text is no longer the
    // clipboard's.
    return Outcome::NothingToKeep;
  } else if (managerHandsOut(*text, managerDeadline)) {
    return Outcome::SavedByManager;
  } else {
    // The keeper takes the selection back from a manager that does not hand the text out, but
    // not from a client that takes it after this.
    since = m_clipboard.serverTime();
  }
  return X11ClipboardKeeper::start(DisplayString(m_display), *text, since, deadline) ? Outcome::KeeperStarted
                                                                                     : Outcome::Lost;
}

bool X11ClipboardHandover::toManager(Clock::time_point deadline) {
  if (XGetSelectionOwner(m_display, m_atoms.clipboardManager) == None) {
    return false;
  }
  // The targets worth saving go in the request's property; the manager reads the text through the
  // ordinary selection requests that the clipboard answers meanwhile.
  std::vector<Atom> targets = m_clipboard.textTargets();
  Window window = m_clipboard.window();
  XChangeProperty(m_display, window, m_atoms.saveTargets, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(targets.data()), static_cast<int>(targets.size()));
  XConvertSelection(m_display, m_atoms.clipboardManager, m_atoms.saveTargets, m_atoms.saveTargets, window, CurrentTime);
  bool saved = false;
  serveUntil(
      [&](const XEvent& event) {
        if (event.type != SelectionNotify || event.xselection.selection != m_atoms.clipboardManager) {
          return false;
        }
        saved = event.xselection.property != None;
        return true;
      },
      deadline);
  return saved;
}

bool X11ClipboardHandover::managerHandsOut(const std::string& utf8, Clock::time_point deadline) {
  Window window = m_clipboard.window();
  XDeleteProperty(m_display, window, m_atoms.transferProperty);
  XConvertSelection(m_display, m_atoms.clipboard, m_atoms.utf8String, m_atoms.transferProperty, window, CurrentTime);
  bool answered = false;
  serveUntil(
      [&](const XEvent& event) {
        if (event.type != SelectionNotify || event.xselection.requestor != window ||
            event.xselection.selection != m_atoms.clipboard) {
          return false;
        }
        answered = event.xselection.property != None;
        return true;
      },
      deadline);
  if (!answered) {
    return false;
  }
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  long longs = static_cast<long>(utf8.size() / 4 + 2);
  if (XGetWindowProperty(m_display, window, m_atoms.transferProperty, 0, longs, True, AnyPropertyType, &type, &format,
                         &count, &remaining, &data) != Success) {
    return false;
  }
  std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
  if (type == m_atoms.incr) {
    return true;
  }
  return format == 8 && remaining == 0 && data != nullptr &&
         std::string(reinterpret_cast<const char*>(data), count) == utf8;
}

bool X11ClipboardHandover::serveUntil(const std::function<bool(const XEvent&)>& finished, Clock::time_point deadline) {
  for (;;) {
    while (XPending(m_display) > 0) {
      XEvent event;
      XNextEvent(m_display, &event);
      if (finished(event)) {
        return true;
      }
      m_clipboard.handle(event);
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return false;
    }
    pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
    int ready = ::poll(&connection, 1, static_cast<int>(left.count()));
    if (ready > 0 && (connection.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      return false;
    }
  }
}

} // namespace platform
