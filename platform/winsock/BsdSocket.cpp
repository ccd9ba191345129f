/*
 * Gives BSD socket calls a Winsock-like face: each operation takes a plain descriptor and hands
 * failures back through an error reference, converted from errno by SocketError. Connect, receive
 * and send share one poll-based wait, which watches the socket together with the thread's
 * interrupt descriptor, so a blocked call can be ended early. How long they wait is not stored
 * here; it is read back from the socket's own time-out options, which setOption writes. No state
 * is kept between calls, and the caller owns the descriptor from open until close.
 */
#include "platform/winsock/BsdSocket.h"

#include "platform/winsock/SocketError.h"
#include "platform/winsock/SocketInterrupt.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

// Reads errno, so it must run before any other call that could change it. The constant false
// result lets callers convert the error and return in one statement.
bool fail(int& error) {
  error = SocketError::fromErrno(errno);
  return false;
}

// The monotonic clock keeps deadlines right when the system's wall clock is changed during a wait.
long long nowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The socket's time-out for one direction, in milliseconds; 0 when it has none.
long long timeoutOf(int descriptor, int option) {
  timeval value{};
  socklen_t length = sizeof value;
  if (getsockopt(descriptor, SOL_SOCKET, option, &value, &length) != 0) {
    return 0;
  }
  // Microseconds are rounded up, so a tiny time-out does not turn into 0, which would mean none: 1
  // microsecond gives (1 + 999) / 1000 = 1 ms.
  long long milliseconds = static_cast<long long>(value.tv_sec) * 1000 + (value.tv_usec + 999) / 1000;
  return milliseconds;
}

// Waits until the socket is ready for `events` or the time-out (0: none) runs out, and ends at once
// with WSAEINTR when the thread's socket interrupt is signalled. Signals do not lengthen the wait: it
// ends at one deadline. Returns false with `error` set when it does not get ready.
bool waitReady(int descriptor, short events, long long timeoutMilliseconds, int& error) {
  long long deadline = timeoutMilliseconds > 0 ? nowMilliseconds() + timeoutMilliseconds : 0;
  const int interrupt = SocketInterrupt::descriptor();
  for (;;) {
    // A wait of -1 makes poll block without limit, which is the case with no time-out.
    int wait = -1;
    if (timeoutMilliseconds > 0) {
      // Recomputed on each pass, so a poll cut short by a signal waits only for what is left: with
      // a 500 ms limit and 200 ms gone, the next poll gets 300. When poll itself times out and
      // returns 0, the loop comes back here and reports ETIMEDOUT.
      long long remaining = deadline - nowMilliseconds();
      if (remaining <= 0) {
        error = SocketError::fromErrno(ETIMEDOUT);
        return false;
      }
      wait = static_cast<int>(remaining);
    }
    pollfd entries[2] = {{descriptor, events, 0}, {interrupt, POLLIN, 0}};
    // Without an interrupt descriptor only the first entry is passed to poll.
    int ready = poll(entries, interrupt >= 0 ? 2 : 1, wait);
    // The interrupt is tested before the socket, so it wins when both are ready at once.
    if (ready > 0 && entries[1].revents != 0 && interrupt >= 0) {
      error = SocketError::fromErrno(EINTR);
      return false;
    }
    // Error and hang-up conditions also count as ready; the caller's next socket call or SO_ERROR
    // query brings out the actual error.
    if (ready > 0) {
      return true;
    }
    if (ready < 0 && errno != EINTR) {
      return fail(error);
    }
  }
}

// Connects without blocking and waits with poll, so that the wait has a bound and a signal cannot
// leave the connection half made behind the caller's back.
bool connectAddress(int descriptor, const sockaddr* target, socklen_t length, int& error) {
  int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) != 0) {
    return fail(error);
  }
  bool connected = true;
  if (::connect(descriptor, target, length) != 0) {
    // Both codes mean the attempt goes on in the background, so its outcome is awaited rather than
    // connect being called again.
    if (errno != EINPROGRESS && errno != EINTR) {
      connected = fail(error);
    } else if (!waitReady(descriptor, POLLOUT, timeoutOf(descriptor, SO_SNDTIMEO), error)) {
      connected = false;
    } else {
      // Writability only says that the attempt has ended. SO_ERROR tells how: 0 for connected,
      // otherwise the errno value of the failure.
      int pending = 0;
      socklen_t size = sizeof pending;
      if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &pending, &size) != 0) {
        connected = fail(error);
      } else if (pending != 0) {
        error = SocketError::fromErrno(pending);
        connected = false;
      }
    }
  }
  // Every path after the switch to non-blocking mode comes through here, so the caller's original
  // flags are put back on failure too. errno is kept across that call.
  int saved = errno;
  fcntl(descriptor, F_SETFL, flags);
  errno = saved;
  return connected;
}

} // namespace

int BsdSocket::open(int family, int type, int protocol, int& error) {
  // Only PLATFORM_INET6 is translated; other family values pass through unchanged. SOCK_CLOEXEC
  // keeps the descriptor from leaking into programs started with exec.
  int descriptor = ::socket(family == PLATFORM_INET6 ? AF_INET6 : family, type | SOCK_CLOEXEC, protocol);
  if (descriptor < 0) {
    fail(error);
  }
  return descriptor;
}

// Address and port are stored as given, so both must already be in network byte order;
// parseAddress yields the address in that form.
bool BsdSocket::connect(int descriptor, std::uint32_t address, std::uint16_t port, int& error) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = port;
  target.sin_addr.s_addr = address;
  return connectAddress(descriptor, reinterpret_cast<const sockaddr*>(&target), sizeof target, error);
}

// The address must point to at least 16 readable bytes, and the port must be in network byte
// order.
bool BsdSocket::connect6(int descriptor, const unsigned char* address, std::uint16_t port, std::uint32_t flowInfo,
                         std::uint32_t scope, int& error) {
  sockaddr_in6 target{};
  target.sin6_family = AF_INET6;
  target.sin6_port = port;
  target.sin6_flowinfo = flowInfo;
  std::memcpy(&target.sin6_addr, address, sizeof target.sin6_addr);
  target.sin6_scope_id = scope;
  return connectAddress(descriptor, reinterpret_cast<const sockaddr*>(&target), sizeof target, error);
}

long BsdSocket::receive(int descriptor, char* buffer, std::size_t length, int& error) {
  long long timeout = timeoutOf(descriptor, SO_RCVTIMEO);
  // With neither a time-out nor an interrupt descriptor there is nothing to watch for, so the
  // extra poll is skipped and recv does the blocking.
  const bool watched = timeout > 0 || SocketInterrupt::descriptor() >= 0;
  for (;;) {
    if (watched && !waitReady(descriptor, POLLIN, timeout, error)) {
      return -1;
    }
    ssize_t received = ::recv(descriptor, buffer, length, 0);
    // Zero is a valid result, not an error: on a stream socket it means the peer has finished
    // sending.
    if (received >= 0) {
      return static_cast<long>(received);
    }
    if (errno == EAGAIN && timeout > 0) {
      // The kernel's own receive time-out (set with the same value) ran out first.
      error = SocketError::fromErrno(ETIMEDOUT);
      return -1;
    }
    if (errno != EINTR) {
      fail(error);
      return -1;
    }
  }
}

long BsdSocket::send(int descriptor, const char* buffer, std::size_t length, int& error) {
  // The send time-out alone needs no poll, because the kernel applies it inside send; only an
  // interrupt descriptor calls for the wait.
  if (SocketInterrupt::descriptor() >= 0 &&
      !waitReady(descriptor, POLLOUT, timeoutOf(descriptor, SO_SNDTIMEO), error)) {
    return -1;
  }
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE
    // that could end the process. The count returned may be less than length, and sending the rest
    // is up to the caller.
    ssize_t sent = ::send(descriptor, buffer, length, MSG_NOSIGNAL);
    if (sent >= 0) {
      return static_cast<long>(sent);
    }
    if (errno == EAGAIN) {
      // A blocking socket reports EAGAIN only when its send time-out has run out.
      error = SocketError::fromErrno(ETIMEDOUT);
      return -1;
    }
    if (errno != EINTR) {
      fail(error);
      return -1;
    }
  }
}

bool BsdSocket::shutdown(int descriptor, int how, int& error) {
  static constexpr int directions[] = {SHUT_RD, SHUT_WR, SHUT_RDWR};
  // Guards the table index: 0 stops receiving, 1 sending, 2 both.
  if (how < 0 || how > 2) {
    error = SocketError::fromErrno(EINVAL);
    return false;
  }
  if (::shutdown(descriptor, directions[how]) != 0) {
    return fail(error);
  }
  return true;
}

bool BsdSocket::close(int descriptor, int& error) {
  // Linux releases the descriptor even when close reports EINTR, so it is never retried.
  if (::close(descriptor) != 0 && errno != EINTR) {
    return fail(error);
  }
  return true;
}

bool BsdSocket::setOption(int descriptor, SocketOption option, int value, int& error) {
  int level = SOL_SOCKET;
  int name = 0;
  switch (option) {
  case SocketOption::SendTimeout:
  case SocketOption::ReceiveTimeout: {
    if (value < 0) {
      error = SocketError::fromErrno(EINVAL);
      return false;
    }
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 s and 500000 us. A value
    // of 0 gives an all-zero timeval, which switches the time-out off.
    timeval timeout{value / 1000, (value % 1000) * 1000};
    name = option == SocketOption::SendTimeout ? SO_SNDTIMEO : SO_RCVTIMEO;
    if (setsockopt(descriptor, SOL_SOCKET, name, &timeout, sizeof timeout) != 0) {
      return fail(error);
    }
    return true;
  }
  case SocketOption::SendBuffer:
    name = SO_SNDBUF;
    break;
  case SocketOption::ReceiveBuffer:
    name = SO_RCVBUF;
    break;
  case SocketOption::ReuseAddress:
    name = SO_REUSEADDR;
    break;
  case SocketOption::KeepAlive:
    name = SO_KEEPALIVE;
    break;
  case SocketOption::NoDelay:
    // TCP_NODELAY belongs to the TCP level, unlike the other options, which stay at SOL_SOCKET.
    level = IPPROTO_TCP;
    name = TCP_NODELAY;
    break;
  }
  if (setsockopt(descriptor, level, name, &value, sizeof value) != 0) {
    return fail(error);
  }
  return true;
}

// Leaves address untouched on null or malformed text and sets no error code. inet_aton also
// accepts short forms, so "127.1" is read as 127.0.0.1.
bool BsdSocket::parseAddress(const char* text, std::uint32_t& address) {
  in_addr parsed{};
  if (text == nullptr || inet_aton(text, &parsed) == 0) {
    return false;
  }
  address = parsed.s_addr;
  return true;
}

} // namespace platform
