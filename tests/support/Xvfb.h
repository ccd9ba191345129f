#pragma once
// A private X server for one test: Xvfb on a display number it picks itself (-displayfd), and the
// X tools tests drive it with (xdotool, xprop, xclip, xwd) run against it. Stopped with SIGTERM,
// so that it removes its socket and lock file; one that has to be killed leaves them, and they are
// removed only while the lock file still names its process. Tests run it under tools/netns-run, in
// a /tmp/.X11-unix of their own. Tests that need one skip when Xvfb is not installed.

#include <string>
#include <sys/types.h>

namespace support {

class Xvfb {
public:
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  static bool available();
  bool running() const { return m_pid > 0; }
  // ":N"; empty when the server did not start.
  const std::string& display() const { return m_display; }
  // What the server has written to its standard error so far, for a failure message.
  std::string log() const;
  // Ends the server now: its clients see the connection close, as when a server goes away.
  void stop();

  // Runs a shell command with this display and returns its standard output; `status` gets the
  // exit status (124 when the command was stopped after a minute).
  std::string run(const std::string& command, int* status = nullptr) const;

  // The first window whose WM_NAME matches the pattern (as xdotool search --name reads it),
  // waiting up to the time given; "" when none appears.
  std::string findWindow(const std::string& pattern, int milliseconds) const;
  std::string windowName(const std::string& window) const;
  // One pixel of a window as the server holds it (0xRRGGBB, read with xwd); -1 when it cannot be
  // read.
  long pixel(const std::string& window, int x, int y) const;

private:
  pid_t m_pid = -1;
  std::string m_display;
  // The server's standard error, kept in an unlinked file that only this object can read.
  int m_log = -1;
};

} // namespace support
