#pragma once
// What the fixture programs of tools/ (http-server, ftp-greeter, icmp-responder) share: reporting,
// reading their arguments, stopping on a signal, and a listening TCP socket. POSIX; never part of
// the product. A failure ends the program at once: exit status 1 when a system call failed, 2 for a
// bad argument (before "ready", so a launcher sees it as not ready).

#include <netinet/in.h>
#include <poll.h>

#include <string>
#include <vector>

namespace fixture {

// The program gets SIGTERM when the thread that started it ends, and a send to a closed connection
// fails instead of raising SIGPIPE.
void endWithStarter();

// Blocks SIGTERM and SIGINT and returns a descriptor that becomes readable when one of them comes,
// so that the program's poll loop sees the request to stop and can end with exit status 0.
int openStopSignals();

// "PROGRAM: what: the system's error" on standard error, then exit status 1.
[[noreturn]] void fail(const std::string& what);
// "PROGRAM: problem" and "usage: synopsis" on standard error, then exit status 2.
[[noreturn]] void usage(const std::string& problem, const char* synopsis);

// One line on standard output, flushed at once: the test reads it while the program runs.
void say(const std::string& line);

long long monotonicMilliseconds();
// The time due `milliseconds` from now on that clock. The clock reads whole milliseconds, so the start
// is rounded up, never down: a delay measured from it never comes short. 0 is now.
long long monotonicMillisecondsAfter(long long milliseconds);

// Polls entries, whose first is the descriptor of openStopSignals, until one of them is ready or the
// time due (monotonicMilliseconds; -1 for none) has come. False when a stop signal came.
bool pollUntil(std::vector<pollfd>& entries, long long due);

// A whole non-negative decimal number; -1 for anything else.
long long parseCount(const std::string& text);

// "ADDRESS:PORT" with a dotted IPv4 address and a port up to 65535; false for anything else.
bool parseEndpoint(const std::string& text, sockaddr_in& address);

// A non-blocking listening TCP socket bound to address. Says "listening ADDRESS:PORT" with the port
// it got (PORT 0 picks a free one), and gives that name in boundName when one is passed.
int listenOn(const sockaddr_in& address, std::string* boundName = nullptr);

} // namespace fixture
