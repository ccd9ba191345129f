/*
 * Gives the fixture programs their process set-up, error exits, due times, argument parsing and
 * listening socket. A program opens the stop descriptor once, puts it first in the entries of
 * every pollUntil call, and passes due times made by monotonicMillisecondsAfter; both clock
 * functions must read the same clock for those to compare.
 */
#include "tools/fixture-common/FixtureProgram.h"

#include <arpa/inet.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace fixture {

void endWithStarter() {
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  std::signal(SIGPIPE, SIG_IGN);
}

int openStopSignals() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  // Blocked before the descriptor is used, since an unblocked signal would take its default action
  // and kill the program instead of waiting to be read.
  if (sigprocmask(SIG_BLOCK, &stopSignals, nullptr) != 0) {
    fail("sigprocmask");
  }
  int signals = signalfd(-1, &stopSignals, SFD_CLOEXEC);
  if (signals < 0) {
    fail("signalfd");
  }
  return signals;
}

void fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, what.c_str(), std::strerror(errno));
  std::exit(1);
}

void usage(const std::string& problem, const char* synopsis) {
  std::fprintf(stderr, "%s: %s\nusage: %s\n", program_invocation_short_name, problem.c_str(), synopsis);
  std::exit(2);
}

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

long long monotonicMilliseconds() {
  timespec value{};
  clock_gettime(CLOCK_MONOTONIC, &value);
  return static_cast<long long>(value.tv_sec) * 1000 + value.tv_nsec / 1000000;
}

long long monotonicMillisecondsAfter(long long milliseconds) {
  if (milliseconds <= 0) {
    return monotonicMilliseconds(); // at once
  }
  timespec value{};
  clock_gettime(CLOCK_MONOTONIC, &value);
  // At 2 s and 1 ns with a delay of 10, the start rounds up to 2001 and the result is 2011;
  // rounding down would give 2010, just under 10 ms away.
  return static_cast<long long>(value.tv_sec) * 1000 + (value.tv_nsec + 999999) / 1000000 + milliseconds;
}

bool pollUntil(std::vector<pollfd>& entries, long long due) {
  for (;;) {
    // Worked out again on each pass, so a wait resumed after EINTR lasts only for the time left; a
    // due time already past gives 0, a poll that does not block.
    int timeout = due < 0 ? -1 : static_cast<int>(std::max(0LL, due - monotonicMilliseconds()));
    if (poll(entries.data(), entries.size(), timeout) >= 0) {
      return entries[0].revents == 0;
    }
    if (errno != EINTR) {
      fail("poll");
    }
  }
}

long long parseCount(const std::string& text) {
  char* end = nullptr;
  // strtoll leaves errno alone on success, so a stale value would make a good number look out of
  // range.
  errno = 0;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || value < 0) {
    return -1;
  }
  return value;
}

bool parseEndpoint(const std::string& text, sockaddr_in& address) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    return false;
  }
  address = {};
  address.sin_family = AF_INET;
  if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &address.sin_addr) != 1) {
    return false;
  }
  long long port = parseCount(text.substr(colon + 1));
  if (port < 0 || port > 65535) {
    return false;
  }
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return true;
}

int listenOn(const sockaddr_in& address, std::string* boundName) {
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    fail("socket");
  }
  int yes = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    fail("bind");
  }
  if (listen(listener, 64) != 0) {
    fail("listen");
  }
  // Read back from the socket because, for port 0, the system chooses the number during the bind.
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &bound.sin_addr, text, sizeof text);
  std::string name = std::string(text) + ":" + std::to_string(ntohs(bound.sin_port));
  say("listening " + name);
  if (boundName != nullptr) {
    *boundName = name;
  }
  return listener;
}

} // namespace fixture
