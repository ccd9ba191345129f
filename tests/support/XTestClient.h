#pragma once
// Another X client, for what the command-line tools cannot do: send WM_DELETE_WINDOW as a desktop
// window manager would, and read the clipboard while watching how the owner sends it.

#include <string>
#include <vector>

struct _XDisplay;

namespace support {

struct SelectionReply {
  bool answered = false;
  std::string firstType; // the type of the first reply ("INCR" for a transfer in pieces)
  int pieces = 0;        // property values read, the empty closing one of INCR not counted
  std::string data;
};

class XTestClient {
public:
  explicit XTestClient(const std::string& display);
  ~XTestClient();
  XTestClient(const XTestClient&) = delete;
  XTestClient& operator=(const XTestClient&) = delete;

  bool connected() const { return m_display != nullptr; }
  void sendDeleteWindow(unsigned long window);
  // Maps a small window of its own and waits up to the time given for a window manager to put it
  // in a frame (a ReparentNotify): true once a manager really handles new windows.
  bool windowManagerFrames(int milliseconds);
  // Sends _NET_WM_PING to the window as a desktop's window manager does, with this timestamp.
  void sendPing(unsigned long window, unsigned long timestamp);
  // True once the owner's reply to that ping has reached the root window (checked after a round
  // trip to the server, so everything the owner sent before has arrived).
  bool pingAnswered(unsigned long timestamp);
  // As another program (xdotool windowclose) does.
  void destroyWindow(unsigned long window);
  // Asks the desktop's window manager to maximize the window (add) or not, as a pager does.
  void requestMaximized(unsigned long window, bool maximized);
  // The window that owns a selection ("CLIPBOARD"), 0 when nobody does.
  unsigned long selectionOwner(const std::string& selection);
  // Puts each keysym ("U540D", "kana_A") on an unused key, so that xdotool types it with that key
  // instead of changing the keyboard mapping for every character (which the backend, reading the
  // mapping when it handles the key, can see only after it has been changed back).
  void bindKeysyms(const std::vector<std::string>& keysyms);
  // Sends key events for a keysym ("F2") to the window, pressed (true) or released (false) in
  // turn, as the server sends them for a key held down under detectable auto-repeat.
  void sendKeys(unsigned long window, const std::string& keysym, const std::vector<bool>& presses);
  SelectionReply readClipboard(const std::string& target);
  // Asks for several targets in one MULTIPLE request. Answers, for each target, its text, or
  // "(refused)" where the owner set that pair's property to None; empty when nothing came.
  std::vector<std::string> readClipboardMultiple(const std::vector<std::string>& targets);
  // The owner's TIMESTAMP, 0 when it gave none.
  unsigned long readClipboardTimestamp();
  // Starts reading a text that comes in INCR pieces, takes the first piece, and destroys its
  // window without reading on, as a requestor that dies mid-transfer does. False when the owner
  // did not answer with INCR.
  bool abandonIncrTransfer(const std::string& target);
  // Asks for the clipboard in `target`, takes the INCR reply and lets its first piece arrive, then
  // never asks for more; the requesting window lives on with this client (its id in `requestor`,
  // if given). False when no INCR came.
  bool stallIncrTransfer(const std::string& target, unsigned long* requestor = nullptr);
  // The events that any client selects on the window (the union of every client's masks).
  long eventsSelectedOn(unsigned long window);

private:
  // Asks for the clipboard in `target` from a new window of this client (in `requestor`) and
  // takes the INCR reply; true once the first piece has arrived.
  bool firstIncrPiece(const std::string& target, unsigned long& requestor);

  ::_XDisplay* m_display;
};

} // namespace support
