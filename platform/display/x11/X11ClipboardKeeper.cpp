#include "platform/display/x11/X11ClipboardKeeper.h"

#include "platform/display/x11/X11Atoms.h"
#include "platform/display/x11/X11Clipboard.h"
#include "platform/display/x11/X11ErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <optional>
#include <vector>

extern char** environ;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// The copy of a descriptor at 3 or above (close-on-exec), the original closed: the keeper's
// standard files are made from it, and a dup2 onto its own number would keep close-on-exec.
int aboveStandardFiles(int descriptor) {
  if (descriptor > STDERR_FILENO) {
    return descriptor;
  }
  int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(descriptor);
  return moved;
}

int millisecondsUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Writes all of `bytes` into a file of this process's own (a file in memory): nobody else is
// waited for.
bool writeAll(int descriptor, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      return false;
    }
    written += static_cast<std::size_t>(count);
  }
  return true;
}

enum class KeeperAnswer { Owns, Failed, NotYet };

// The keeper's one byte; Failed when it ended without it, NotYet when the deadline came first.
KeeperAnswer keeperAnswer(int descriptor, Clock::time_point deadline) {
  for (;;) {
    pollfd in{descriptor, POLLIN, 0};
    int ready = ::poll(&in, 1, millisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return ready == 0 ? KeeperAnswer::NotYet : KeeperAnswer::Failed;
    }
    char byte = 0;
    ssize_t count = ::read(descriptor, &byte, 1);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    return count == 1 ? KeeperAnswer::Owns : KeeperAnswer::Failed;
  }
}

// Points a standard file at /dev/null, unless the number is the connection's own.
void quiet(int standard) {
  int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (nothing >= 0 && nothing != standard) {
    ::dup2(nothing, standard);
    ::close(nothing);
  }
}

std::atomic<bool>* connectionGone = nullptr;

} // namespace

bool X11ClipboardKeeper::start(const std::string& displayName, const std::string& utf8, Time since,
                               Clock::time_point deadline) {
  int text = ::memfd_create("clipboard-text", MFD_CLOEXEC);
  if (text < 0) {
    return false;
  }
  int status[2];
  if (!writeAll(text, utf8) || ::lseek(text, 0, SEEK_SET) != 0 || ::pipe2(status, O_CLOEXEC) != 0) {
    ::close(text);
    return false;
  }
  text = aboveStandardFiles(text);
  for (int* end : {&status[0], &status[1]}) {
    *end = aboveStandardFiles(*end);
  }
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, text, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&files, status[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_RDWR, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) {
    sigaddset(&defaults, signal);
  }
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string program = "zarnok-mirrors";
  std::string hidden = mode;
  std::string display = displayName;
  std::string time = std::to_string(since);
  std::vector<char*> arguments{program.data(), hidden.data(), display.data(), time.data(), nullptr};
  pid_t keeper = -1;
  int spawned = ::posix_spawn(&keeper, "/proc/self/exe", &files, &attributes, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  ::close(text);
  ::close(status[1]);
  // The keeper outlives the program and is not waited for here.
  bool started = spawned == 0 && keeperAnswer(status[0], deadline) != KeeperAnswer::Failed;
  ::close(status[0]);
  return started;
}

int X11ClipboardKeeper::run(int argc, char** argv) {
  if (argc < 3) {
    return 2;
  }
  // Files the program had open without close-on-exec are not the keeper's. The program may have
  // ended before the keeper says it owns the selection: that word is then lost, not the keeper.
  ::close_range(STDERR_FILENO + 1, ~0U, 0);
  ::signal(SIGPIPE, SIG_IGN);
  [[maybe_unused]] int changed = ::chdir("/");
  ::prctl(PR_SET_NAME, "clipboard-keep", 0, 0, 0);
  std::string utf8;
  char chunk[65536];
  for (;;) {
    ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      break;
    }
    utf8.append(chunk, static_cast<std::size_t>(count));
  }
  quiet(STDIN_FILENO);
  X11ErrorTrap::install();
  ::Display* display = XOpenDisplay(argv[2]);
  if (display == nullptr) {
    return 1;
  }
  // The connection keeps whatever number it got; the standard files were set before it opened.
  std::atomic<bool> gone = false;
  connectionGone = &gone;
  XSetIOErrorExitHandler(
      display, [](::Display*, void*) { connectionGone->store(true); }, nullptr);
  int connection = ConnectionNumber(display);
  {
    X11Atoms atoms(display);
    X11Clipboard clipboard(display, atoms);
    // Taken with the time the program handed over: the server refuses it when another client has
    // taken the selection since, whose text is then the clipboard's.
    Time since = argc > 3 ? static_cast<Time>(std::strtoul(argv[3], nullptr, 10)) : CurrentTime;
    if (!clipboard.own(std::move(utf8), since)) {
      XCloseDisplay(display);
      return 1;
    }
    long pid = ::getpid();
    XChangeProperty(display, clipboard.window(), atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XFlush(display);
    char owned = '1';
    [[maybe_unused]] ssize_t told = ::write(STDOUT_FILENO, &owned, 1);
    if (connection != STDOUT_FILENO) {
      quiet(STDOUT_FILENO);
    }
    while (!gone && (clipboard.owns() || clipboard.isSending())) {
      while (!gone && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        clipboard.handle(event);
      }
      std::optional<Clock::time_point> next = clipboard.expireTransfers(Clock::now());
      if (gone || (!clipboard.owns() && !clipboard.isSending())) {
        break;
      }
      pollfd in{connection, POLLIN, 0};
      int ready = ::poll(&in, 1, next ? std::max(1, millisecondsUntil(*next)) : -1);
      if (ready > 0 && (in.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (in.revents & POLLIN) == 0) {
        break;
      }
    }
  }
  XCloseDisplay(display);
  return 0;
}

} // namespace platform
