/*
 * Connects a TCP socket and moves bytes over it under a time-out or one shared deadline. The
 * constructors go through connectTo, which takes the library hold, resolves the host and calls
 * connectOne for one address or for several in turn. Once connected, the streams call read and
 * write, which first shorten the wait to what is left of a deadline, if there is one. Failures
 * leave as heap-allocated exceptions that whoever catches them must free.
 */
#include "net/Socket.h"

#include "lang/Messages.h"

#include "io/BufferedInputStream.h"
#include "lang/IOException.h"
#include "lang/IllegalArgumentException.h"
#include "lang/InterruptedIOException.h"
#include "lang/WsaIOException.h"
#include "net/BufferedOutputStream.h"
#include "net/ResolveHost.h"
#include "net/SocketLibrary.h"
#include "platform/api/Kernel.h"
#include "platform/api/Winsock.h"

#include <cstring>
#include <memory>
#include <vector>

namespace tamsa {

namespace {

constexpr int STREAM_BUFFER_SIZE = 4096;

// The exception for the socket call that has just failed: a time-out of the socket's own bound
// is told apart by its code -1, the way the probes read it.
IOException* socketFailure() {
  // The error code is the thread's last one, so this must run straight after the failed call,
  // before another socket call can replace it.
  if (WSAGetLastError() == WSAETIMEDOUT) {
    return new IOException(toTranslate("timed out"));
  }
  if (WSAGetLastError() == WSAEINTR) {
    return new InterruptedIOException("interrupted");
  }
  return new WsaIOException();
}

// Milliseconds left until the deadline; 0 or less once it has passed.
int remainingUntil(DWORD deadline) { return static_cast<int>(deadline - GetTickCount()); }

} // namespace

Socket::Socket(const char* host, int port, int timeout, AddressFamilies families) {
  if (timeout < 0) {
    throw new IllegalArgumentException(toTranslate("a negative time-out"));
  }
  connectTo(host, port, timeout, families, false);
}

Socket::Socket(const String* host, int port) {
  connectTo(host->getBytes(), port, DEFAULT_TIMEOUT, AddressFamilies::BOTH, true);
}

Socket::Socket(const String* host, int port, DWORD deadline) : m_hasDeadline(true), m_deadline(deadline) {
  connectTo(host->getBytes(), port, DEFAULT_TIMEOUT, AddressFamilies::BOTH, true);
}

Socket::~Socket() { stopSocketLibrary(); }

void Socket::connectTo(const char* host, int port, int timeout, AddressFamilies families, bool everyAddress) {
  // Outside the try: when this throws no hold was taken, and the handler's stopSocketLibrary would
  // give back someone else's.
  startSocketLibrary();
  try {
    // The port field holds 16 bits: a larger number must not reach another port by wrapping.
    if (port < 1 || port > 65535) {
      throw new IOException("port out of range");
    }
    std::vector<HostAddress> addresses = resolveAddresses(host, families);
    if (!everyAddress) {
      addresses.resize(1);
    }
    if (m_hasDeadline) {
      // Resolving the name has used part of the deadline.
      int remaining = remainingUntil(m_deadline);
      if (remaining <= 0) {
        throw new IOException(toTranslate("timed out"));
      }
      timeout = remaining < timeout ? remaining : timeout;
    }
    DWORD start = GetTickCount();
    std::unique_ptr<IOException> failure;
    for (std::size_t index = 0; index < addresses.size(); ++index) {
      // One address, or the last of several, has the whole bound or what is left of it; the ones
      // before it a short while each.
      int bound = timeout;
      if (index > 0 && timeout > 0) {
        int left = timeout - static_cast<int>(GetTickCount() - start);
        if (left <= 0) {
          // The first address has failed by now, so failure is set and is what gets thrown.
          break;
        }
        bound = left;
      }
      if (index + 1 < addresses.size()) {
        // With a time-out of 30000 and three silent addresses the bounds are 250, 250 and about
        // 29500. A time-out of 0 still gives 250 to all but the last, which is left to the system.
        bound = bound > 0 && bound < CONNECT_FALLBACK ? bound : CONNECT_FALLBACK;
      }
      try {
        connectOne(addresses[index], port, bound, timeout);
        return;
      } catch (InterruptedIOException*) {
        // The caller is going away: no other address is tried.
        throw;
      } catch (IOException* attempt) {
        // Just the latest failure is kept; reset deletes the one before.
        failure.reset(attempt);
        if (m_handle != NO_HANDLE) {
          // connectOne overwrites m_handle, so a handle left open here would be lost.
          closesocket(m_handle);
          m_handle = NO_HANDLE;
        }
      }
    }
    throw failure ? failure.release() : new IOException("timed out");
  } catch (...) {
    // The exception already holds its code; closing cannot change it.
    if (m_handle != NO_HANDLE) {
      closesocket(m_handle);
      m_handle = NO_HANDLE;
    }
    // ~Socket does not run when the constructor throws, so the hold is given back here.
    stopSocketLibrary();
    throw;
  }
}

void Socket::connectOne(const HostAddress& host, int port, int connectBound, int timeout) {
  sockaddr_in address{};
  sockaddr_in6 address6{};
  const sockaddr* target = reinterpret_cast<const sockaddr*>(&address);
  int targetLength = sizeof address;
  if (host.isIpv6()) {
    address6.sin6_family = AF_INET6;
    address6.sin6_port = htons(static_cast<USHORT>(port));
    std::memcpy(address6.sin6_addr.s6_addr, host.getIpv6(), sizeof address6.sin6_addr.s6_addr);
    address6.sin6_scope_id = static_cast<ULONG>(host.getScope());
    target = reinterpret_cast<const sockaddr*>(&address6);
    targetLength = sizeof address6;
  } else {
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<USHORT>(port));
    address.sin_addr.s_addr = static_cast<ULONG>(host.getIpv4());
  }

  SOCKET handle = socket(host.isIpv6() ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  if (handle == INVALID_SOCKET) {
    throw new WsaIOException();
  }
  // Stored before any later step that can throw, so connectTo finds the handle and closes it.
  m_handle = handle;
  auto setBound = [handle](int option, int milliseconds) {
    DWORD bound = static_cast<DWORD>(milliseconds > 0 ? milliseconds : 0);
    if (setsockopt(handle, SOL_SOCKET, option, reinterpret_cast<const char*>(&bound), sizeof bound) == SOCKET_ERROR) {
      throw new WsaIOException();
    }
  };
  // The send time-out bounds the connect too. With both values 0 it is left alone, keeping the
  // system's own bound.
  if (timeout > 0 || connectBound != timeout) {
    setBound(SO_SNDTIMEO, connectBound);
  }
  if (timeout > 0) {
    setBound(SO_RCVTIMEO, timeout);
  }
  if (connect(handle, target, targetLength) == SOCKET_ERROR) {
    throw socketFailure();
  }
  // Sends after the connect get the full time-out again; a timeout of 0 lifts the 250 ms set
  // above.
  if (connectBound != timeout) {
    setBound(SO_SNDTIMEO, timeout);
  }
  int noBuffer = 0;
  // A failure here counts as a failed attempt although the connect succeeded, so connectTo may go
  // on to the next address.
  if (setsockopt(handle, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&noBuffer), sizeof noBuffer) ==
      SOCKET_ERROR) {
    throw new WsaIOException();
  }
}

InputStream* Socket::getInputStream() { return new BufferedInputStream(input(), STREAM_BUFFER_SIZE); }

// The stream points at a member of this socket, so it must be destroyed before the socket.
OutputStream* Socket::getOutputStream() { return new BufferedOutputStream(&m_outputSide, STREAM_BUFFER_SIZE); }

void Socket::close() {
  if (m_handle != NO_HANDLE) {
    if (closesocket(m_handle) == SOCKET_ERROR) {
      throw new WsaIOException();
    }
    m_handle = NO_HANDLE;
  }
}

void Socket::closeQuietly() {
  try {
    close();
  } catch (IOException* failure) {
    std::unique_ptr<IOException> dropped(failure);
  }
}

void Socket::shutdownBoth() {
  if (shutdown(m_handle, SD_BOTH) == SOCKET_ERROR) {
    throw new WsaIOException();
  }
}

void Socket::boundByDeadline(int option) {
  if (!m_hasDeadline) {
    return;
  }
  int remaining = remainingUntil(m_deadline);
  if (remaining <= 0) {
    throw new IOException(toTranslate("timed out"));
  }
  // With 45000 ms left the wait is 30000, with 1200 left it is 1200; it is never 0, which would
  // mean no bound.
  DWORD bound = static_cast<DWORD>(remaining < DEFAULT_TIMEOUT ? remaining : DEFAULT_TIMEOUT);
  if (setsockopt(m_handle, SOL_SOCKET, option, reinterpret_cast<const char*>(&bound), sizeof bound) == SOCKET_ERROR) {
    throw new WsaIOException();
  }
}

int Socket::read(char* buffer, int offset, int count) {
  boundByDeadline(SO_RCVTIMEO);
  int received = recv(m_handle, buffer + offset, count, 0);
  if (received == SOCKET_ERROR) {
    throw socketFailure();
  }
  return received;
}

int Socket::write(const char* buffer, int offset, int count) {
  int remaining = count;
  while (remaining > 0) {
    // Set anew for each part, so that a slow peer cannot stretch the sum of the waits past the
    // deadline.
    boundByDeadline(SO_SNDTIMEO);
    int sent = send(m_handle, buffer + offset, remaining, 0);
    if (sent == SOCKET_ERROR) {
      if (WSAGetLastError() == WSAETIMEDOUT) {
        throw new IOException(toTranslate("timed out"));
      }
      if (WSAGetLastError() == WSAEINTR) {
        throw new InterruptedIOException("interrupted");
      }
      throw new IOException();
    }
    // send may take fewer bytes than asked: of 10000, 4096 taken leaves 5904 to send from offset +
    // 4096.
    offset += sent;
    remaining -= sent;
  }
  return count;
}

} // namespace tamsa
