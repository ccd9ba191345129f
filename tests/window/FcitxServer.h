#pragma once
// fcitx5's XIM server with its anthy engine, on the test's display, with a home folder of its own
// that holds only a profile of two input methods: the plain keyboard and anthy. It needs no D-Bus.
// Stopped with SIGTERM; what it writes, with its XIM frontend's record of what its clients ask,
// goes to a log in that home.

#include <string>
#include <sys/types.h>

namespace window_test {

class FcitxServer {
public:
  explicit FcitxServer(const std::string& display);
  ~FcitxServer();
  FcitxServer(const FcitxServer&) = delete;
  FcitxServer& operator=(const FcitxServer&) = delete;
  static bool available();
  // Stops the server (SIGSTOP) as a hung one is: it answers nothing until resumed (SIGCONT).
  void pause();
  void resume();

  // True once the server answers an XIM client: the server names itself on the root window early,
  // and loads its engines after that.
  static bool answers(const std::string& display);
  // What the server has written to its standard output and error so far: the XIM frontend's
  // record, and what a failure message shows.
  std::string log() const;

private:
  pid_t m_pid = -1;
  std::string m_home;
};

} // namespace window_test
