#pragma once
// A private X server for one test: Xvfb on a display number it picks itself, gone when the
// object is. Tests that need one skip when Xvfb is not installed.

#include <string>
#include <sys/types.h>

namespace testing_x11 {

class XvfbServer {
public:
  XvfbServer();
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  static bool available();
  bool running() const { return m_pid > 0; }
  // ":N"
  const std::string& display() const { return m_display; }
  // Ends the server now, as a crash or a killed server would.
  void kill();

  // Runs a shell command with this display and returns its standard output; `status` gets the
  // exit status. Commands that wait on the program under test run under `timeout`.
  std::string run(const std::string& command, int* status = nullptr) const;

private:
  pid_t m_pid = -1;
  std::string m_display;
};

} // namespace testing_x11
