#pragma once
// The program's side of the X11 CLIPBOARD selection: it owns the selection with one text and answers
// other clients' requests for it, large texts in pieces (INCR). It runs on the backend thread only.
//
// Offered targets: TARGETS, TIMESTAMP, MULTIPLE, and the text as UTF8_STRING,
// text/plain;charset=utf-8 and TEXT (all three the UTF-8 bytes), and as STRING only when every
// character of the text is in Latin-1: STRING is Latin-1 by definition, and a client asking for it
// must never be handed UTF-8 bytes it would show as mojibake.

#include "platform/display/x11/X11Atoms.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class X11Clipboard {
public:
  // How long one INCR transfer may take, from the request to its last piece: a requestor that
  // takes the first piece and never asks for more is then forgotten.
  static constexpr std::chrono::milliseconds transferLimit{10000};

  // pieceSize is the largest reply sent in one property (0: what one request can carry); longer
  // texts go through INCR.
  X11Clipboard(::Display* display, const X11Atoms& atoms, std::size_t pieceSize = 0);
  ~X11Clipboard();
  X11Clipboard(const X11Clipboard&) = delete;
  X11Clipboard& operator=(const X11Clipboard&) = delete;

  // Takes the selection with this text. `time` is the timestamp of the user's action that asked
  // for it, or CurrentTime to use the server's time now. False when the server gave it to no one.
  bool own(std::string utf8, Time time);
  bool owns() const { return m_text != nullptr; }
  // The server time at which the selection was taken (CurrentTime when it could not be learnt).
  Time ownedSince() const { return m_ownedSince; }
  // The server's time now, learnt through a round trip (CurrentTime when it did not come).
  Time serverTime();
  // The text owned, in UTF-8; null when the selection is not the program's.
  std::shared_ptr<const std::string> text() const { return m_text; }
  // True while a text still goes out in pieces to some requestor.
  bool isSending() const { return !m_transfers.empty(); }
  // The targets that carry the text, as a clipboard manager should save them.
  std::vector<Atom> textTargets() const;
  // Runs when another client takes the selection away.
  void setLostHandler(std::function<void()> handler) { m_lostHandler = std::move(handler); }
  // The window that owns the selection; its events belong to this class.
  Window window() const { return m_window; }
  // How long each INCR transfer started from now on may take (transferLimit unless set).
  void setTransferLimit(std::chrono::milliseconds limit) { m_transferLimit = limit; }
  // Forgets the transfers whose time is up, and stops watching a requestor that has no other
  // transfer; answers when the next one's time is up, if any goes on.
  std::optional<std::chrono::steady_clock::time_point> expireTransfers(std::chrono::steady_clock::time_point now);

  // Any event: those that concern the selection go to the handlers below; false for the others.
  bool handle(XEvent& event);
  // The events that concern the selection; each returns false for an event it does not handle.
  bool handleSelectionRequest(const XSelectionRequestEvent& request);
  bool handleSelectionClear(const XSelectionClearEvent& clear);
  bool handlePropertyNotify(const XPropertyEvent& property);
  bool handleDestroyNotify(const XDestroyWindowEvent& destroyed);

private:
  // One text reply that goes out in pieces, each after the requestor deleted the previous one.
  struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    std::shared_ptr<const std::string> text;
    std::size_t offset;
    std::chrono::steady_clock::time_point deadline;
  };

  bool convert(Window requestor, Atom target, Atom property);
  bool convertMultiple(Window requestor, Atom property);
  bool writeText(Window requestor, Atom property, Atom type, const std::shared_ptr<const std::string>& text);
  void sendPiece(Transfer& transfer);
  void forgetRequestor(Window requestor);
  // Stops watching a requestor's window once no transfer to it goes on.
  void releaseIfDone(Window requestor);

  ::Display* m_display;
  const X11Atoms& m_atoms;
  std::size_t m_pieceSize;
  Window m_window;
  std::shared_ptr<const std::string> m_text;
  std::shared_ptr<const std::string> m_latin1; // the text as STRING, or null when it does not fit
  Time m_ownedSince = CurrentTime;
  std::function<void()> m_lostHandler;
  std::vector<Transfer> m_transfers;
  std::chrono::milliseconds m_transferLimit = transferLimit;
};

} // namespace platform
