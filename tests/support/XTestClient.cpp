/*
 * Plays a second X client over one display connection, acting by turns as window manager, pager,
 * keyboard and clipboard requestor. A clipboard read makes a hidden window, asks the owner to
 * convert the selection into a property on it, waits in nextEvent for the answer and, for text,
 * collects the value with takeProperty, whose delete also drives INCR transfers. The methods share
 * one event queue, and a wait throws away the events it does not want. So a ping's answer has to
 * be looked for before another waiting method runs. The methods that talk to the server need a
 * display that opened.
 */
#include "tests/support/XTestClient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <poll.h>

namespace support {

namespace {

// Waits for an event of the window that `accept` takes, up to a bound; false on time-out.
template <typename Accept>
bool nextEvent(Display* display, XEvent& event, Accept accept) {
  // The queue is emptied before polling, because Xlib may already have read events off the socket,
  // where poll would no longer see them. XPending also flushes requests still buffered, so the
  // question is sent before the wait for its answer. Events that `accept` turns down are lost to
  // later callers.
  for (;;) {
    while (XPending(display) > 0) {
      XNextEvent(display, &event);
      if (accept(event)) {
        return true;
      }
    }
    pollfd ready = {ConnectionNumber(display), POLLIN, 0};
    // The 10 seconds start again after each batch of unwanted events, so they limit the silence,
    // not the whole wait. An error from poll counts as a time-out.
    if (::poll(&ready, 1, 10000) <= 0) {
      return false;
    }
  }
}

// The type stays None when the window has no such property.
struct Property {
  Atom type = None;
  std::string bytes;
};

// Reads a property and deletes it in the same request. In an INCR transfer that deletion is the
// signal for the owner to write the next piece, so a call here moves the transfer on. The server
// deletes only when nothing is left unread, hence the huge length.
Property takeProperty(Display* display, Window window, Atom property) {
  Property result;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(display, window, property, 0, 0x7FFFFFFF, True, AnyPropertyType, &result.type, &format, &count,
                     &remaining, &data);
  if (data != nullptr) {
    // Xlib counts items, not bytes: 5 items of format 8 make 5 bytes. A property that exists but
    // is empty gives empty bytes, which ends an INCR read.
    result.bytes.assign(reinterpret_cast<char*>(data), count * static_cast<unsigned long>(format / 8));
    XFree(data);
  }
  return result;
}

} // namespace

XTestClient::XTestClient(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {}

// Closing the connection also makes the server destroy windows this client still has, such as the
// one stallIncrTransfer leaves.
XTestClient::~XTestClient() {
  if (m_display != nullptr) {
    XCloseDisplay(m_display);
  }
}

unsigned long XTestClient::selectionOwner(const std::string& selection) {
  return XGetSelectionOwner(m_display, XInternAtom(m_display, selection.c_str(), False));
}

// Selecting StructureNotifyMask comes before mapping, or the ReparentNotify could be sent before
// this client listens for it.
bool XTestClient::windowManagerFrames(int milliseconds) {
  Window probe = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 10, 10, 0, 0, 0);
  XSelectInput(m_display, probe, StructureNotifyMask);
  XMapWindow(m_display, probe);
  XFlush(m_display);
  bool framed = false;
  for (;;) {
    while (!framed && XPending(m_display) > 0) {
      XEvent event;
      XNextEvent(m_display, &event);
      framed = event.type == ReparentNotify && event.xreparent.window == probe;
    }
    // The time is given afresh for each poll: if the probe's MapNotify comes after 100 ms without
    // a frame, the full wait starts again.
    pollfd ready = {ConnectionNumber(m_display), POLLIN, 0};
    if (framed || ::poll(&ready, 1, milliseconds) <= 0) {
      break;
    }
  }
  XDestroyWindow(m_display, probe);
  XSync(m_display, False);
  return framed;
}

// The answer is a message to the root window, so this client must select SubstructureNotifyMask
// there before it sends the ping; otherwise pingAnswered would find nothing.
void XTestClient::sendPing(unsigned long window, unsigned long timestamp) {
  Window root = DefaultRootWindow(m_display);
  XSelectInput(m_display, root, SubstructureNotifyMask);
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "_NET_WM_PING", False));
  event.xclient.data.l[1] = static_cast<long>(timestamp);
  event.xclient.data.l[2] = static_cast<long>(window);
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever that client selected.
  XSendEvent(m_display, window, False, NoEventMask, &event);
  XSync(m_display, False);
}

// Never waits for an answer, only for the server, so a caller may repeat it. It empties the queue,
// so an answer is reported by one call and is gone for the next.
bool XTestClient::pingAnswered(unsigned long timestamp) {
  XSync(m_display, False);
  Atom ping = XInternAtom(m_display, "_NET_WM_PING", False);
  bool answered = false;
  while (XPending(m_display) > 0) {
    XEvent event;
    XNextEvent(m_display, &event);
    // The answer is the ping sent back with its window field changed to the root; the timestamp
    // tells it from answers to other pings.
    if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == ping &&
        static_cast<unsigned long>(event.xclient.data.l[1]) == timestamp &&
        event.xclient.window == DefaultRootWindow(m_display)) {
      answered = true;
    }
  }
  return answered;
}

void XTestClient::destroyWindow(unsigned long window) {
  XDestroyWindow(m_display, window);
  XSync(m_display, False);
}

// Both directions travel in one message, so the manager can change them together. The first value
// is the EWMH action: 1 adds the states, 0 removes them.
void XTestClient::requestMaximized(unsigned long window, bool maximized) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(m_display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = maximized ? 1 : 0;
  event.xclient.data.l[1] = static_cast<long>(XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
  event.xclient.data.l[2] = static_cast<long>(XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
  event.xclient.data.l[3] = 2; // a pager, acting for the user
  // Goes to the root with the redirect mask, where a window manager listens; the window meant is
  // named in the event. XSync waits for the server only, so the manager may act after the return.
  XSendEvent(m_display, DefaultRootWindow(m_display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(m_display, False);
}

// Only asks: the client that owns the window decides what to do, and the window may still exist on
// return.
void XTestClient::sendDeleteWindow(unsigned long window) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(m_display, window, False, NoEventMask, &event);
  XSync(m_display, False);
}

// Searches from the highest keycode down for keys with no keysym at any level. When the free keys
// run out, the remaining names are left unbound without notice.
void XTestClient::bindKeysyms(const std::vector<std::string>& keysyms) {
  int first = 0;
  int last = 0;
  XDisplayKeycodes(m_display, &first, &last);
  int perKey = 0;
  KeySym* mapping = XGetKeyboardMapping(m_display, static_cast<KeyCode>(first), last - first + 1, &perKey);
  if (mapping == nullptr) {
    return;
  }
  int keycode = last;
  for (const std::string& name : keysyms) {
    auto unused = [&](int code) {
      for (int level = 0; level < perKey; ++level) {
        // The table holds perKey entries for each keycode, starting at `first`: with first 8 and
        // perKey 7, keycode 255 has entries 1729 to 1735.
        if (mapping[(code - first) * perKey + level] != NoSymbol) {
          return false;
        }
      }
      return true;
    };
    while (keycode >= first && !unused(keycode)) {
      --keycode;
    }
    if (keycode < first) {
      break;
    }
    KeySym keysym = XStringToKeysym(name.c_str());
    XChangeKeyboardMapping(m_display, keycode, 1, &keysym, 1);
    // The table is a copy from before the changes and still shows this key as free, so the search
    // must step past it.
    --keycode;
  }
  XFree(mapping);
  XSync(m_display, False);
}

// The presses {true, true, false} give two KeyPress events and one KeyRelease, with no release
// between the repeats.
void XTestClient::sendKeys(unsigned long window, const std::string& keysym, const std::vector<bool>& presses) {
  KeyCode code = XKeysymToKeycode(m_display, XStringToKeysym(keysym.c_str()));
  for (bool press : presses) {
    XEvent event = {};
    event.xkey.type = press ? KeyPress : KeyRelease;
    event.xkey.display = m_display;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(m_display);
    event.xkey.subwindow = None;
    event.xkey.time = CurrentTime;
    event.xkey.x = event.xkey.y = event.xkey.x_root = event.xkey.y_root = 1;
    event.xkey.keycode = code;
    event.xkey.same_screen = True;
    XSendEvent(m_display, window, True, press ? KeyPressMask : KeyReleaseMask, &event);
  }
  XSync(m_display, False);
}

SelectionReply XTestClient::readClipboard(const std::string& target) {
  SelectionReply reply;
  Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
  // Selected before the request, so that no piece's PropertyNotify is missed. SelectionNotify
  // needs no selection, as it is sent straight to the requestor.
  XSelectInput(m_display, window, PropertyChangeMask);
  Atom property = XInternAtom(m_display, "TEST_SELECTION", False);
  Atom incr = XInternAtom(m_display, "INCR", False);
  XConvertSelection(m_display, XInternAtom(m_display, "CLIPBOARD", False),
                    XInternAtom(m_display, target.c_str(), False), property, window, CurrentTime);
  XEvent event;
  // A property of None is the owner's refusal; it and a time-out both leave `answered` false. The
  // notice of the first property write comes before SelectionNotify and is dropped in this wait,
  // so the INCR loop does not take it for a piece.
  if (!nextEvent(m_display, event, [&](XEvent& candidate) { return candidate.type == SelectionNotify; }) ||
      event.xselection.property == None) {
    XDestroyWindow(m_display, window);
    return reply;
  }
  reply.answered = true;
  Property first = takeProperty(m_display, window, property);
  std::unique_ptr<char, int (*)(void*)> name(XGetAtomName(m_display, first.type), XFree);
  reply.firstType = name ? name.get() : "";
  if (first.type != incr) {
    reply.pieces = 1;
    reply.data = first.bytes;
  } else {
    // Deleting the INCR property (takeProperty did) asks for the first piece; an empty piece ends.
    for (;;) {
      // Deleting a property raises PropertyNotify too, so only a new value counts. Pieces "ab",
      // "c" and "" give pieces 2 and data "abc"; after a time-out the reply keeps what has come so
      // far.
      if (!nextEvent(m_display, event, [&](XEvent& candidate) {
            return candidate.type == PropertyNotify && candidate.xproperty.atom == property &&
                   candidate.xproperty.state == PropertyNewValue;
          })) {
        break;
      }
      Property piece = takeProperty(m_display, window, property);
      if (piece.bytes.empty()) {
        break;
      }
      ++reply.pieces;
      reply.data += piece.bytes;
    }
  }
  XDestroyWindow(m_display, window);
  XSync(m_display, False);
  return reply;
}

std::vector<std::string> XTestClient::readClipboardMultiple(const std::vector<std::string>& targets) {
  std::vector<std::string> answers;
  Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
  Atom pairsProperty = XInternAtom(m_display, "TEST_PAIRS", False);
  Atom atomPair = XInternAtom(m_display, "ATOM_PAIR", False);
  // Format 32 data goes to Xlib as longs.
  std::vector<long> pairs;
  // The list alternates target and the property for its answer: two targets make four atoms, with
  // the second target's property at index 3. Each target needs its own property, or the answers
  // would overwrite one another.
  for (std::size_t index = 0; index < targets.size(); ++index) {
    pairs.push_back(static_cast<long>(XInternAtom(m_display, targets[index].c_str(), False)));
    pairs.push_back(static_cast<long>(XInternAtom(m_display, ("TEST_PART_" + std::to_string(index)).c_str(), False)));
  }
  XChangeProperty(m_display, window, pairsProperty, atomPair, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
  XConvertSelection(m_display, XInternAtom(m_display, "CLIPBOARD", False), XInternAtom(m_display, "MULTIPLE", False),
                    pairsProperty, window, CurrentTime);
  XEvent event;
  if (nextEvent(m_display, event, [&](XEvent& candidate) { return candidate.type == SelectionNotify; }) &&
      event.xselection.property == pairsProperty) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Read back without deleting, because the owner marks refusals in this same list. A type other
    // than ATOM_PAIR yields no items, and the count check then leaves the answers empty.
    XGetWindowProperty(m_display, window, pairsProperty, 0, 1024, False, atomPair, &type, &format, &count, &remaining,
                       &data);
    if (data != nullptr && format == 32 && count == pairs.size()) {
      auto* answered = reinterpret_cast<long*>(data);
      for (std::size_t index = 0; index < targets.size(); ++index) {
        Atom part = static_cast<Atom>(answered[2 * index + 1]);
        answers.push_back(part == None ? "(refused)" : takeProperty(m_display, window, part).bytes);
      }
    }
    if (data != nullptr) {
      XFree(data);
    }
  }
  XDestroyWindow(m_display, window);
  XSync(m_display, False);
  return answers;
}

unsigned long XTestClient::readClipboardTimestamp() {
  Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
  Atom property = XInternAtom(m_display, "TEST_TIME", False);
  XConvertSelection(m_display, XInternAtom(m_display, "CLIPBOARD", False), XInternAtom(m_display, "TIMESTAMP", False),
                    property, window, CurrentTime);
  unsigned long time = 0;
  XEvent event;
  if (nextEvent(m_display, event, [&](XEvent& candidate) { return candidate.type == SelectionNotify; }) &&
      event.xselection.property == property) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Asks for a single INTEGER; another type yields no items, so the time stays 0. Xlib hands
    // over format 32 items as longs, hence the cast.
    XGetWindowProperty(m_display, window, property, 0, 1, False, XA_INTEGER, &type, &format, &count, &remaining, &data);
    if (data != nullptr && format == 32 && count == 1) {
      time = static_cast<unsigned long>(*reinterpret_cast<long*>(data));
    }
    if (data != nullptr) {
      XFree(data);
    }
  }
  XDestroyWindow(m_display, window);
  XSync(m_display, False);
  return time;
}

bool XTestClient::firstIncrPiece(const std::string& target, unsigned long& requestor) {
  Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
  // Set before anything can fail, so that the caller can destroy the window also when false is
  // returned.
  requestor = window;
  XSelectInput(m_display, window, PropertyChangeMask);
  Atom property = XInternAtom(m_display, "TEST_SELECTION", False);
  XConvertSelection(m_display, XInternAtom(m_display, "CLIPBOARD", False),
                    XInternAtom(m_display, target.c_str(), False), property, window, CurrentTime);
  XEvent event;
  // Taking the INCR property asks for the first piece.
  bool incr = nextEvent(m_display, event, [&](XEvent& candidate) { return candidate.type == SelectionNotify; }) &&
              event.xselection.property != None &&
              takeProperty(m_display, window, property).type == XInternAtom(m_display, "INCR", False);
  // The first piece is seen to arrive but not read: while it stays on the window, the owner is not
  // asked for the second.
  return incr && nextEvent(m_display, event, [&](XEvent& candidate) {
           return candidate.type == PropertyNotify && candidate.xproperty.atom == property &&
                  candidate.xproperty.state == PropertyNewValue;
         });
}

bool XTestClient::abandonIncrTransfer(const std::string& target) {
  unsigned long window = 0;
  bool incr = firstIncrPiece(target, window);
  // Deleting the first piece asks for the second, which then finds no window.
  if (incr) {
    // The property name must be the one firstIncrPiece used.
    takeProperty(m_display, window, XInternAtom(m_display, "TEST_SELECTION", False));
  }
  XDestroyWindow(m_display, window);
  XSync(m_display, False);
  return incr;
}

bool XTestClient::stallIncrTransfer(const std::string& target, unsigned long* requestor) {
  unsigned long window = 0;
  // The first piece is left where it is, and its window lives on.
  bool incr = firstIncrPiece(target, window);
  XSync(m_display, False);
  if (requestor != nullptr) {
    *requestor = window;
  }
  return incr;
}

long XTestClient::eventsSelectedOn(unsigned long window) {
  // Gives 0 when the attributes cannot be read, the same value as for a window on which nobody
  // selects events.
  XWindowAttributes attributes{};
  return XGetWindowAttributes(m_display, window, &attributes) ? attributes.all_event_masks : 0;
}

} // namespace support
