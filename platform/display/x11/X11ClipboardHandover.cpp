#include "platform/display/x11/X11ClipboardHandover.h"

#include <X11/Xatom.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace platform {

namespace {

// The keeper's end when the server goes away: nothing of the program's may run in the copy of it
// that the keeper is (no exit handlers, no destructors).
int endKeeper(::Display*) { _exit(0); }

void closeAllFilesBut(int keep) {
  int nothing = ::open("/dev/null", O_RDWR);
  for (int standard = 0; standard <= 2; ++standard) {
    if (nothing >= 0 && nothing != standard) {
      ::dup2(nothing, standard);
    }
  }
  if (keep > 3) {
    ::close_range(3, static_cast<unsigned>(keep - 1), 0);
  }
  ::close_range(static_cast<unsigned>(keep + 1), ~0U, 0);
  if (nothing > 2 && nothing != keep) {
    ::close(nothing);
  }
}

} // namespace

X11ClipboardHandover::X11ClipboardHandover(::Display* display, const X11Atoms& atoms, X11Clipboard& clipboard)
    : m_display(display), m_atoms(atoms), m_clipboard(clipboard) {}

X11ClipboardHandover::Outcome X11ClipboardHandover::run(std::chrono::milliseconds managerLimit) {
  if (!m_clipboard.owns()) {
    return Outcome::NothingToKeep;
  }
  if (toManager(managerLimit)) {
    return Outcome::SavedByManager;
  }
  // A manager may have taken the selection itself while it was asked.
  if (!m_clipboard.owns()) {
    return Outcome::SavedByManager;
  }
  return toKeeper() ? Outcome::KeeperStarted : Outcome::Lost;
}

bool X11ClipboardHandover::toManager(std::chrono::milliseconds limit) {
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
      std::chrono::steady_clock::now() + limit);
  return saved;
}

bool X11ClipboardHandover::toKeeper() {
  // Every request made so far reaches the server from this process, before the keeper owns the
  // connection's sequence of requests.
  XSync(m_display, False);
  pid_t child = ::fork();
  if (child < 0) {
    return false;
  }
  if (child == 0) {
    keep();
  }
  return true;
}

void X11ClipboardHandover::keep() {
  // Only the forking thread lives on in the keeper; it must not return into the program.
  ::setsid();
  ::prctl(PR_SET_NAME, "clipboard-keep", 0, 0, 0);
  sigset_t all;
  sigemptyset(&all);
  ::sigprocmask(SIG_SETMASK, &all, nullptr);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    std::signal(signal, SIG_DFL);
  }
  closeAllFilesBut(ConnectionNumber(m_display));
  XSetIOErrorHandler(&endKeeper);
  XSetIOErrorExitHandler(
      m_display, [](::Display*, void*) { _exit(0); }, nullptr);
  long pid = ::getpid();
  XChangeProperty(m_display, m_clipboard.window(), m_atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  XFlush(m_display);
  while (m_clipboard.owns() || m_clipboard.isSending()) {
    XEvent event;
    XNextEvent(m_display, &event);
    dispatch(event);
  }
  XDestroyWindow(m_display, m_clipboard.window());
  XFlush(m_display);
  _exit(0);
}

bool X11ClipboardHandover::serveUntil(const std::function<bool(const XEvent&)>& finished,
                                      std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    while (XPending(m_display) > 0) {
      XEvent event;
      XNextEvent(m_display, &event);
      if (finished(event)) {
        return true;
      }
      dispatch(event);
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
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

void X11ClipboardHandover::dispatch(XEvent& event) {
  switch (event.type) {
  case SelectionRequest:
    m_clipboard.handleSelectionRequest(event.xselectionrequest);
    break;
  case SelectionClear:
    m_clipboard.handleSelectionClear(event.xselectionclear);
    break;
  case PropertyNotify:
    m_clipboard.handlePropertyNotify(event.xproperty);
    break;
  case DestroyNotify:
    m_clipboard.handleDestroyNotify(event.xdestroywindow);
    break;
  default:
    break;
  }
}

} // namespace platform
