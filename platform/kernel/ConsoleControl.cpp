// Console control handlers over SIGINT and SIGTERM. The signal handler only writes the signal's
// number into a pipe; a thread of this file's own reads it and calls the handlers, so that they run
// as ordinary code and may take locks. When no handler takes the event, that thread puts the
// signal's default action back and raises it again, so that the process ends by the signal itself.

#include "platform/api/Kernel.h"

#include <cerrno>
#include <csignal>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr int HANDLED_SIGNALS[] = {SIGINT, SIGTERM};
// The thread only reads a pipe and calls the handlers: a small stack is plenty.
constexpr std::size_t THREAD_STACK_SIZE = 64 * 1024;

std::mutex handlersMutex;
std::vector<PHANDLER_ROUTINE> handlers; // under handlersMutex, the last added last
bool installed = false;                 // under handlersMutex
int signalPipe[2] = {-1, -1};

void onSignal(int number) {
  int saved = errno;
  auto byte = static_cast<unsigned char>(number);
  // A full pipe already holds a signal waiting for the thread: dropping this one loses nothing.
  [[maybe_unused]] ssize_t written = write(signalPipe[1], &byte, 1);
  errno = saved;
}

void endBySignal(int number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  sigaddset(&unblocked, number);
  pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
  kill(getpid(), number);
}

void* dispatch(void*) {
  for (;;) {
    unsigned char byte = 0;
    ssize_t got = read(signalPipe[0], &byte, 1);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return nullptr;
    }
    const int number = byte;
    const DWORD event = number == SIGINT ? CTRL_C_EVENT : CTRL_CLOSE_EVENT;
    std::vector<PHANDLER_ROUTINE> current;
    {
      std::lock_guard guard(handlersMutex);
      current = handlers;
    }
    bool taken = false;
    for (auto handler = current.rbegin(); handler != current.rend() && !taken; ++handler) {
      taken = (*handler)(event) != FALSE;
    }
    if (!taken) {
      endBySignal(number);
    }
  }
}

// With handlersMutex held: the pipe, the thread and the signal handlers, once.
bool install() {
  if (installed) {
    return true;
  }
  if (pipe2(signalPipe, O_CLOEXEC) != 0) {
    return false;
  }
  fcntl(signalPipe[1], F_SETFL, fcntl(signalPipe[1], F_GETFL) | O_NONBLOCK);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, THREAD_STACK_SIZE);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  // The thread takes no signal itself, so that a signal never interrupts a handler it runs.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  pthread_t thread;
  int made = pthread_create(&thread, &attributes, dispatch, nullptr);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  pthread_attr_destroy(&attributes);
  if (made != 0) {
    close(signalPipe[0]);
    close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
    return false;
  }
  for (int number : HANDLED_SIGNALS) {
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
  }
  installed = true;
  return true;
}

} // namespace

BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
  std::lock_guard guard(handlersMutex);
  if (add == FALSE) {
    for (auto entry = handlers.rbegin(); entry != handlers.rend(); ++entry) {
      if (*entry == handler) {
        handlers.erase(std::next(entry).base());
        return TRUE;
      }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (handler == nullptr || !install()) {
    SetLastError(handler == nullptr ? ERROR_INVALID_PARAMETER : ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  handlers.push_back(handler);
  return TRUE;
}
