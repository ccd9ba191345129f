/*
 * Answers other X clients' requests for the clipboard text from an off-screen window that owns the
 * selection. own() stores the text as UTF-8 and, where it fits, as Latin-1; handle() sorts events
 * by type, and a request passes through convert() to writeText(), which puts the reply in a
 * property of the requestor's window. A text longer than one piece becomes a Transfer, which
 * advances by one piece each time the requestor deletes the property. Transfers share ownership of
 * the text, so they can finish after the selection has changed or been lost.
 */
#include "platform/display/x11/X11Clipboard.h"

#include "platform/display/x11/X11ErrorTrap.h"

#include <X11/Xatom.h>

#include <algorithm>

namespace platform {

namespace {

// Room left in a ChangeProperty request for its own header.
constexpr std::size_t requestHeaderBytes = 100;

// The text in Latin-1, or null when a character lies outside it (or the UTF-8 is broken).
std::shared_ptr<const std::string> latin1Of(const std::string& utf8) {
  std::string latin1;
  latin1.reserve(utf8.size());
  for (std::size_t index = 0; index < utf8.size(); ++index) {
    auto byte = static_cast<unsigned char>(utf8[index]);
    if (byte < 0x80) {
      latin1 += static_cast<char>(byte);
      continue;
    }
    // U+0080 to U+00FF are the two-byte sequences led by 0xC2 and 0xC3.
    if ((byte != 0xC2 && byte != 0xC3) || index + 1 >= utf8.size()) {
      return nullptr;
    }
    // The check above ensures that this byte exists; the increment also makes the loop step over
    // both bytes of the character.
    auto next = static_cast<unsigned char>(utf8[++index]);
    if ((next & 0xC0) != 0x80) {
      return nullptr;
    }
    // The lead byte gives the top two bits and this one the low six: C3 A9 becomes (3 << 6) | 0x29
    // = 0xE9, which is é.
    latin1 += static_cast<char>(((byte & 0x03) << 6) | (next & 0x3F));
  }
  return std::make_shared<const std::string>(std::move(latin1));
}

} // namespace

// The atoms are kept by reference, so they must outlive this object, as must the connection that
// the destructor uses.
X11Clipboard::X11Clipboard(::Display* display, const X11Atoms& atoms, std::size_t pieceSize)
    : m_display(display), m_atoms(atoms), m_pieceSize(pieceSize) {
  if (m_pieceSize == 0) {
    // XMaxRequestSize counts units of four bytes: a server that answers 65535 gives pieces of
    // 65535 * 4 - 100 = 262040 bytes.
    m_pieceSize = static_cast<std::size_t>(XMaxRequestSize(display)) * 4 - requestHeaderBytes;
  }
  XSetWindowAttributes attributes = {};
  attributes.override_redirect = True;
  // Without this mask serverTime() would get no PropertyNotify for its own window and could only
  // answer CurrentTime.
  attributes.event_mask = PropertyChangeMask;
  m_window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                           CWOverrideRedirect | CWEventMask, &attributes);
}

X11Clipboard::~X11Clipboard() {
  if (m_window != None) {
    XDestroyWindow(m_display, m_window);
  }
}

Time X11Clipboard::serverTime() {
  // An empty append changes nothing but makes the server report the time in a PropertyNotify,
  // which has arrived by the time XSync returns.
  XChangeProperty(m_display, m_window, m_atoms.transferProperty, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XSync(m_display, False);
  XEvent event;
  auto isOurs = [](::Display*, XEvent* candidate, XPointer window) -> Bool {
    return candidate->type == PropertyNotify && candidate->xproperty.window == *reinterpret_cast<Window*>(window);
  };
  // Takes only the matching event out of the queue; the others stay there in order for the normal
  // event handling.
  if (XCheckIfEvent(m_display, &event, isOurs, reinterpret_cast<XPointer>(&m_window))) {
    return event.xproperty.time;
  }
  return CurrentTime;
}

bool X11Clipboard::own(std::string utf8, Time time) {
  if (time == CurrentTime) {
    time = serverTime();
  }
  // The server ignores a request with an outdated time without reporting an error, so asking for
  // the owner afterwards is what shows whether it worked. On failure both forms of the text are
  // dropped, which makes owns() false.
  XSetSelectionOwner(m_display, m_atoms.clipboard, m_window, time);
  if (XGetSelectionOwner(m_display, m_atoms.clipboard) != m_window) {
    m_text.reset();
    m_latin1.reset();
    return false;
  }
  // Must come before the next line, which moves the text away.
  m_latin1 = latin1Of(utf8);
  m_text = std::make_shared<const std::string>(std::move(utf8));
  m_ownedSince = time;
  return true;
}

// Both the TARGETS reply and the list handed to a clipboard manager come from here, so each target
// named must be one that convert() can answer.
std::vector<Atom> X11Clipboard::textTargets() const {
  std::vector<Atom> targets = {m_atoms.utf8String, m_atoms.textPlainUtf8, m_atoms.text};
  if (m_latin1 != nullptr) {
    targets.push_back(XA_STRING);
  }
  return targets;
}

bool X11Clipboard::handle(XEvent& event) {
  switch (event.type) {
  case SelectionRequest:
    return handleSelectionRequest(event.xselectionrequest);
  case SelectionClear:
    return handleSelectionClear(event.xselectionclear);
  case PropertyNotify:
    return handlePropertyNotify(event.xproperty);
  case DestroyNotify:
    return handleDestroyNotify(event.xdestroywindow);
  default:
    return false;
  }
}

bool X11Clipboard::handleSelectionRequest(const XSelectionRequestEvent& request) {
  if (request.owner != m_window) {
    return false;
  }
  XSelectionEvent reply = {};
  reply.type = SelectionNotify;
  reply.display = m_display;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  reply.time = request.time;
  // A requestor from before the ICCCM names no property; the target's name is used instead.
  Atom property = request.property != None ? request.property : request.target;
  // A request stamped before the selection was taken is refused: with ownership since 5000, time
  // 4990 fails and 5000 passes. CurrentTime on either side leaves nothing to compare, so it
  // passes.
  bool current = request.time == CurrentTime || m_ownedSince == CurrentTime || request.time >= m_ownedSince;
  bool converted = false;
  {
    // The requestor can destroy its window at any moment, and Xlib's default error handler would
    // end the process on the error that follows.
    X11ErrorTrap trap(m_display);
    if (request.selection == m_atoms.clipboard && m_text != nullptr && current) {
      converted = request.target == m_atoms.multiple ? convertMultiple(request.requestor, property)
                                                     : convert(request.requestor, request.target, property);
    }
    // The notice goes out after the property is written, because the requestor reads the property
    // on receiving it. A refusal is sent too, with None, so that the requestor need not wait for
    // an answer.
    reply.property = converted ? property : None;
    XSendEvent(m_display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    if (trap.end() != Success) {
      forgetRequestor(request.requestor);
    }
  }
  return true;
}

bool X11Clipboard::convert(Window requestor, Atom target, Atom property) {
  if (target == m_atoms.targets) {
    // Xlib expects format 32 data as an array of longs, which matches the size of Atom, so the
    // vector can be passed as it is. A text that fits Latin-1 lists seven targets, any other six.
    std::vector<Atom> targets = {m_atoms.targets, m_atoms.timestamp, m_atoms.multiple};
    for (Atom text : textTargets()) {
      targets.push_back(text);
    }
    XChangeProperty(m_display, requestor, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(targets.data()), static_cast<int>(targets.size()));
    return true;
  }
  if (target == m_atoms.timestamp) {
    long time = static_cast<long>(m_ownedSince);
    XChangeProperty(m_display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&time), 1);
    return true;
  }
  if (target == m_atoms.utf8String || target == m_atoms.textPlainUtf8) {
    return writeText(requestor, property, target, m_text);
  }
  // TEXT leaves the encoding to the owner, so the reply's type names the one actually used.
  if (target == m_atoms.text) {
    return writeText(requestor, property, m_atoms.utf8String, m_text);
  }
  if (target == XA_STRING && m_latin1 != nullptr) {
    return writeText(requestor, property, XA_STRING, m_latin1);
  }
  return false;
}

bool X11Clipboard::convertMultiple(Window requestor, Atom property) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so at most 65536 values, or 32768 pairs, are read.
  if (XGetWindowProperty(m_display, requestor, property, 0, 1 << 16, False, m_atoms.atomPair, &type, &format, &count,
                         &remaining, &data) != Success ||
      data == nullptr) {
    return false;
  }
  std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
  if (format != 32 || count % 2 != 0) {
    return false;
  }
  // Format 32 property data comes as longs; each pair is (target, property), and a pair whose
  // conversion fails gets None as its property.
  auto* pairs = reinterpret_cast<long*>(data);
  for (unsigned long index = 0; index + 1 < count; index += 2) {
    Atom target = static_cast<Atom>(pairs[index]);
    Atom pairProperty = static_cast<Atom>(pairs[index + 1]);
    // A pair asking for MULTIPLE again is refused, so conversions never nest.
    if (target == m_atoms.multiple || pairProperty == None || !convert(requestor, target, pairProperty)) {
      pairs[index + 1] = None;
    }
  }
  XChangeProperty(m_display, requestor, property, m_atoms.atomPair, 32, PropModeReplace, data, static_cast<int>(count));
  return true;
}

bool X11Clipboard::writeText(Window requestor, Atom property, Atom type,
                             const std::shared_ptr<const std::string>& shared) {
  const std::string& text = *shared;
  if (text.size() <= m_pieceSize) {
    XChangeProperty(m_display, requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    return true;
  }
  // A new request for the same property replaces a transfer that its requestor gave up on.
  std::erase_if(m_transfers, [&](const Transfer& transfer) {
    return transfer.requestor == requestor && transfer.property == property;
  });
  // Must precede the INCR property: its deletion is the signal for the first piece, and a missed
  // one would stall the transfer until its deadline. StructureNotifyMask also reports the window's
  // destruction.
  XSelectInput(m_display, requestor, PropertyChangeMask | StructureNotifyMask);
  long size = static_cast<long>(text.size());
  XChangeProperty(m_display, requestor, property, m_atoms.incr, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&size), 1);
  // The deadline covers the whole transfer and is not extended as pieces go out.
  m_transfers.push_back({requestor, property, type, shared, 0, std::chrono::steady_clock::now() + m_transferLimit});
  return true;
}

void X11Clipboard::sendPiece(Transfer& transfer) {
  // The last piece is empty: it tells the requestor that the text is complete.
  std::size_t length = std::min(m_pieceSize, transfer.text->size() - transfer.offset);
  // With pieces of 4 bytes, a text of 10 goes out as 4, 4, 2 and 0 bytes, each after a deletion.
  XChangeProperty(m_display, transfer.requestor, transfer.property, transfer.type, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(transfer.text->data() + transfer.offset),
                  static_cast<int>(length));
  transfer.offset += length;
  if (length == 0) {
    // A null text marks the transfer as finished; the caller must remove it before another piece
    // is asked for.
    transfer.text.reset();
  }
}

bool X11Clipboard::handlePropertyNotify(const XPropertyEvent& event) {
  if (event.window == m_window) {
    return true;
  }
  // Writing a piece also raises a PropertyNotify, with the state PropertyNewValue; only a deletion
  // asks for more.
  if (event.state != PropertyDelete) {
    return false;
  }
  auto found = std::find_if(m_transfers.begin(), m_transfers.end(), [&](const Transfer& transfer) {
    return transfer.requestor == event.window && transfer.property == event.atom;
  });
  if (found == m_transfers.end()) {
    return false;
  }
  // Copied because erasing the transfer invalidates the iterator, while the window is still needed
  // afterwards.
  Window requestor = found->requestor;
  X11ErrorTrap trap(m_display);
  sendPiece(*found);
  bool done = found->text == nullptr;
  if (trap.end() != Success) {
    forgetRequestor(requestor);
  } else if (done) {
    m_transfers.erase(found);
    releaseIfDone(requestor);
  }
  return true;
}

bool X11Clipboard::handleSelectionClear(const XSelectionClearEvent& clear) {
  if (clear.window != m_window || clear.selection != m_atoms.clipboard) {
    return false;
  }
  // Transfers already under way keep their own copy of the text and finish.
  m_text.reset();
  m_latin1.reset();
  // Runs after the text is dropped, so the handler already sees owns() as false.
  if (m_lostHandler) {
    m_lostHandler();
  }
  return true;
}

// The window is gone, so its transfers are simply removed and there is no event mask to reset.
bool X11Clipboard::handleDestroyNotify(const XDestroyWindowEvent& destroyed) {
  auto before = m_transfers.size();
  std::erase_if(m_transfers, [&](const Transfer& transfer) { return transfer.requestor == destroyed.window; });
  return m_transfers.size() != before;
}

std::optional<std::chrono::steady_clock::time_point>
X11Clipboard::expireTransfers(std::chrono::steady_clock::time_point now) {
  std::vector<Window> expired;
  std::erase_if(m_transfers, [&](const Transfer& transfer) {
    if (transfer.deadline > now) {
      return false;
    }
    expired.push_back(transfer.requestor);
    return true;
  });
  // Done after the erasing, since releaseIfDone() looks for transfers that remain. A requestor
  // listed twice just has its mask cleared again.
  for (Window requestor : expired) {
    releaseIfDone(requestor);
  }
  std::optional<std::chrono::steady_clock::time_point> next;
  for (const Transfer& transfer : m_transfers) {
    if (!next || transfer.deadline < *next) {
      next = transfer.deadline;
    }
  }
  return next;
}

// The event mask belongs to the window, not to one transfer, so clearing it early would cut off
// the requestor's other transfers.
void X11Clipboard::releaseIfDone(Window requestor) {
  if (std::none_of(m_transfers.begin(), m_transfers.end(),
                   [&](const Transfer& transfer) { return transfer.requestor == requestor; })) {
    // The window may be gone already.
    X11ErrorTrap release(m_display);
    XSelectInput(m_display, requestor, NoEventMask);
  }
}

// Called after an X error on the requestor's window, so it drops all its transfers and sends that
// window nothing more.
void X11Clipboard::forgetRequestor(Window requestor) {
  std::erase_if(m_transfers, [&](const Transfer& transfer) { return transfer.requestor == requestor; });
}

} // namespace platform
