#include "tests/window/FcitxServer.h"

#include "tests/support/Eventually.h"

#include <X11/Xlib.h>
#include <X11/Xlocale.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace window_test {

namespace {

// An XIM client's connect to the server, as the program makes it.
bool connects(const std::string& display) {
  std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(display.c_str()), XCloseDisplay);
  if (!connection) {
    return false;
  }
  // Xlib's own connect waits for the server without a bound: the server is asked for its locales
  // first, for two seconds at most, and only a server that answers is connected to.
  Display* x = connection.get();
  Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
  XConvertSelection(x, XInternAtom(x, "@server=fcitx", False), XInternAtom(x, "LOCALES", False),
                    XInternAtom(x, "TEST_LOCALES", False), window, CurrentTime);
  XFlush(x);
  bool answered = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    XEvent event;
    answered = XCheckTypedWindowEvent(x, window, SelectionNotify, &event) && event.xselection.property != None;
    pollfd ready{ConnectionNumber(x), POLLIN, 0};
    if (!answered) {
      poll(&ready, 1, 20);
    }
  }
  if (!answered) {
    return false;
  }
  std::string const previous = std::setlocale(LC_CTYPE, nullptr);
  bool opened = false;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") && XSetLocaleModifiers("@im=fcitx")) {
    if (XIM method = XOpenIM(x, nullptr, nullptr, nullptr)) {
      opened = true;
      XCloseIM(method);
    }
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  return opened;
}

// Waits for a child for a while; one that is still running then is killed. True when it ended with 0.
bool endsWithZeroWithin(pid_t child, std::chrono::milliseconds bound) {
  int status = 0;
  bool ended = support::eventually([&] { return ::waitpid(child, &status, WNOHANG) == child; }, bound);
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

FcitxServer::FcitxServer(const std::string& display) {
  char pattern[] = "/tmp/zarnok-fcitx-XXXXXX";
  m_home = mkdtemp(pattern);
  std::filesystem::create_directories(m_home + "/.config/fcitx5");
  // Without a runtime folder of its own fcitx5 makes /tmp/fcitx-runtime-UID and leaves it there.
  mkdir((m_home + "/run").c_str(), 0700);
  std::ofstream(m_home + "/.config/fcitx5/profile")
      << "[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=anthy\n\n"
         "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n[Groups/0/Items/1]\nName=anthy\nLayout=\n\n"
         "[GroupOrder]\n0=Default\n";
  m_pid = fork();
  if (m_pid == 0) {
    int devNull = open("/dev/null", O_RDONLY);
    int output = open((m_home + "/output.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(devNull, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    setenv("DISPLAY", display.c_str(), 1);
    setenv("HOME", m_home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_home + "/.config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (m_home + "/run").c_str(), 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("XMODIFIERS");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // The XIM frontend's debug lines name each selection request it answers ("requestor:") and each
    // request of the protocol it takes ("-- XIM_OPEN"), and say when a client is gone.
    execl("/usr/bin/fcitx5", "fcitx5", "--disable=dbus,wayland,notificationitem,kimpanel,ibusfrontend,fcitx4frontend",
          "--verbose=xim=5", static_cast<char*>(nullptr));
    _exit(127);
  }
}

FcitxServer::~FcitxServer() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    // A stopped server takes its SIGTERM only once it runs again; a hung one is killed.
    kill(m_pid, SIGCONT);
    endsWithZeroWithin(m_pid, std::chrono::seconds(10));
  }
  std::filesystem::remove_all(m_home);
}

std::string FcitxServer::log() const {
  std::ifstream file(m_home + "/output.log");
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void FcitxServer::pause() { kill(m_pid, SIGSTOP); }

void FcitxServer::resume() { kill(m_pid, SIGCONT); }

bool FcitxServer::available() { return access("/usr/bin/fcitx5", X_OK) == 0; }

bool FcitxServer::answers(const std::string& display) {
  // A server that has answered the locales may still never answer the connect that follows, and
  // Xlib waits for that without a bound too: the whole connect is tried in a child, for ten
  // seconds at most.
  pid_t child = ::fork();
  if (child == 0) {
    ::_exit(connects(display) ? 0 : 1);
  }
  return child > 0 && endsWithZeroWithin(child, std::chrono::seconds(10));
}

} // namespace window_test
