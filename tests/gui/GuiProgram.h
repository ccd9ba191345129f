#pragma once
// zarnok-mirrors running on a given X display, in a working directory of its own that holds the
// given settings file; its standard error and exit code are collected when it ends. POSIX; test
// code only.

#include <chrono>
#include <string>
#include <sys/types.h>

namespace gui {

struct Ending {
  bool exited = false; // ended by itself within the limit, with an exit code
  int exitCode = -1;
  std::string err;
  double seconds = 0; // from the start
};

class GuiProgram {
public:
  GuiProgram(const std::string& display, const std::string& settings);
  ~GuiProgram();
  GuiProgram(const GuiProgram&) = delete;
  GuiProgram& operator=(const GuiProgram&) = delete;

  // Waits for the end, up to limitSeconds from the start; kills it past that.
  Ending wait(int limitSeconds = 30);

private:
  pid_t m_pid = -1;
  int m_err = -1;
  std::string m_directory;
  std::chrono::steady_clock::time_point m_start;
};

} // namespace gui
