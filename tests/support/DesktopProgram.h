#pragma once
// A program of the desktop that tests run next to ours (a window manager, a clipboard manager):
// started on the test's X display in a process group of its own, with a home and configuration
// folders in a temporary folder of its own (so that no user's settings reach it), and ended with
// SIGTERM to the whole group when the object goes.

#include <string>
#include <sys/types.h>
#include <vector>

namespace support {

class DesktopProgram {
public:
  // arguments[0] is the program's path; the test skips when it is not installed.
  DesktopProgram(const std::string& display, const std::vector<std::string>& arguments);
  ~DesktopProgram();
  DesktopProgram(const DesktopProgram&) = delete;
  DesktopProgram& operator=(const DesktopProgram&) = delete;

  static bool installed(const std::string& path);
  bool started() const { return m_pid > 0; }
  // Stops the whole group (SIGSTOP), as a hung program is: it answers nothing until resumed.
  void pause();
  void resume();
  // Its home folder, where it keeps its settings and its log (output.log).
  const std::string& home() const { return m_home; }
  // What it has written to its standard output and error so far, for a failure message.
  std::string log() const;

private:
  pid_t m_pid = -1;
  std::string m_home;
};

} // namespace support
