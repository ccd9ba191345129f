#include "net/Socket.h"

#include "lang/Messages.h"

#include "io/BufferedInputStream.h"
#include "lang/IOException.h"
#include "lang/WsaIOException.h"
#include "net/BufferedOutputStream.h"
#include "net/ResolveHost.h"
#include "net/SocketLibrary.h"
#include "platform/api/Winsock.h"

#include <memory>

namespace tamsa {

namespace {

constexpr int STREAM_BUFFER_SIZE = 4096;

// The exception for the socket call that has just failed: a time-out of the socket's own bound
// is told apart by its code -1, the way the probes read it.
IOException* socketFailure() {
  if (WSAGetLastError() == WSAETIMEDOUT) {
    return new IOException(toTranslate("timed out"));
  }
  return new WsaIOException();
}

} // namespace

Socket::Socket(const char* host, int port, int timeout) { connectTo(host, port, timeout); }

Socket::Socket(const String* host, int port) { connectTo(host->getBytes(), port, DEFAULT_TIMEOUT); }

Socket::~Socket() { stopSocketLibrary(); }

void Socket::connectTo(const char* host, int port, int timeout) {
  startSocketLibrary();
  try {
    // The port field holds 16 bits: a larger number must not reach another port by wrapping.
    if (port < 1 || port > 65535) {
      throw new IOException("port out of range");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<USHORT>(port));
    address.sin_addr.s_addr = static_cast<ULONG>(resolveHost(host));

    SOCKET handle = socket(AF_INET, SOCK_STREAM, 0);
    if (handle == INVALID_SOCKET) {
      throw new WsaIOException();
    }
    m_handle = handle;
    if (timeout > 0) {
      DWORD bound = static_cast<DWORD>(timeout);
      if (setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&bound), sizeof bound) ==
              SOCKET_ERROR ||
          setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&bound), sizeof bound) ==
              SOCKET_ERROR) {
        throw new WsaIOException();
      }
    }
    if (connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR) {
      throw socketFailure();
    }
    int noBuffer = 0;
    if (setsockopt(handle, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&noBuffer), sizeof noBuffer) ==
        SOCKET_ERROR) {
      throw new WsaIOException();
    }
  } catch (...) {
    // The exception already holds its code; closing cannot change it.
    if (m_handle != NO_HANDLE) {
      closesocket(m_handle);
      m_handle = NO_HANDLE;
    }
    stopSocketLibrary();
    throw;
  }
}

InputStream* Socket::getInputStream() { return new BufferedInputStream(input(), STREAM_BUFFER_SIZE); }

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

int Socket::read(char* buffer, int offset, int count) {
  int received = recv(m_handle, buffer + offset, count, 0);
  if (received == SOCKET_ERROR) {
    throw socketFailure();
  }
  return received;
}

int Socket::write(const char* buffer, int offset, int count) {
  int remaining = count;
  while (remaining > 0) {
    int sent = send(m_handle, buffer + offset, remaining, 0);
    if (sent == SOCKET_ERROR) {
      if (WSAGetLastError() == WSAETIMEDOUT) {
        throw new IOException(toTranslate("timed out"));
      }
      throw new IOException();
    }
    offset += sent;
    remaining -= sent;
  }
  return count;
}

} // namespace tamsa
