#pragma once
// A connected TCP client socket. The constructor takes a hold on the socket library, resolves the
// host, connects and configures the connection; the socket then hands out buffered streams. A
// name may have addresses of both families: the socket goes to the first of them in the system's
// order (resolveAddresses), or, made for the HTTP client, tries them in that order, starting the
// next when a connect is refused or has not completed within CONNECT_FALLBACK milliseconds, the
// last one getting what is left of the time-out (RFC 8305, its sequential form).
//
// The time-out bounds the connect and every receive (and send): a peer that does not answer or
// that accepts and never sends raises IOException "timed out" with code -1 once it has run out.
// Other failures raise WsaIOException with the socket library's error (a refused connect: 10061;
// a host name that cannot be resolved: 10022), and a failing send IOException with the system's
// error. A wait cut short by the thread's socket interrupt (watchInterruptForSockets) raises
// InterruptedIOException. Owners close the socket (directly or through its input stream) before they destroy it;
// destroying it only gives back the library hold. Used by one thread at a time.

#include "io/RawStream.h"
#include "lang/Object.h"
#include "lang/String.h"
#include "net/Connection.h"
#include "net/HostAddress.h"
#include "platform/api/Types.h"

namespace tamsa {

class Socket : public Object, public Connection, public RawStream {
public:
  // The time-out used by the HTTP client.
  static constexpr int DEFAULT_TIMEOUT = 30000;
  // How long one address of several may take to connect before the next is tried.
  static constexpr int CONNECT_FALLBACK = 250;

  // timeout in milliseconds; 0 leaves the system's own bounds, and a negative one raises
  // IllegalArgumentException. To the first address of the families allowed.
  Socket(const char* host, int port, int timeout, AddressFamilies families = AddressFamilies::BOTH);
  // The HTTP client's: every address in turn, within DEFAULT_TIMEOUT.
  Socket(const String* host, int port);
  // The same with one deadline (a GetTickCount value) for everything the socket does: the connect
  // and every receive and send after it share it, so that a peer sending a byte now and then cannot
  // keep the socket alive past it. Each wait is also bounded by DEFAULT_TIMEOUT.
  Socket(const String* host, int port, DWORD deadline);
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() override;

  InputStream* getInputStream() override;
  OutputStream* getOutputStream() override;

  // Closes the handle when one is held; a second close does nothing. Having the name and
  // signature of both raw sides' close, it is also what closing either side as a RawStream does.
  void close() override;
  // Closes as close() does, dropping a failure to close: for a socket given up after another
  // failure, which is the one that matters.
  void closeQuietly();
  bool isClosed() const { return m_handle == NO_HANDLE; }

  int getMaxBufferSize() override { return 32768; }
  int getMinBufferSize() override { return 1; }
  // One receive of up to count bytes; 0 when the peer has closed its side.
  int read(char* buffer, int offset, int count) override;
  // Sends all count bytes.
  int write(const char* buffer, int offset, int count) override;

protected:
  void openInput() override {}
  void openOutput() override {}
  // Not reached through the sides' close, which close() above takes over; kept for the hooks' sake.
  void closeInput() override { close(); }
  void closeOutput() override { shutdownBoth(); }

private:
  // The sending side as the output stream sees it: the socket's own writes, with a close that
  // shuts the connection down in both directions instead of closing the handle.
  class OutputSide : public Object, public RawOutputStream {
  public:
    explicit OutputSide(Socket* socket) : m_socket(socket) {}
    void open() override {}
    int getMaxBufferSize() override { return m_socket->getMaxBufferSize(); }
    int getMinBufferSize() override { return m_socket->getMinBufferSize(); }
    int write(const char* buffer, int offset, int count) override { return m_socket->write(buffer, offset, count); }
    void close() override { m_socket->shutdownBoth(); }

  private:
    Socket* m_socket;
  };

  static constexpr UINT_PTR NO_HANDLE = ~static_cast<UINT_PTR>(0);

  void connectTo(const char* host, int port, int timeout, AddressFamilies families, bool everyAddress);
  // Makes the handle and connects it to one address, the connect bounded by connectBound and what
  // follows by timeout. Raises as the constructor does, leaving the handle to the caller to close.
  void connectOne(const HostAddress& address, int port, int connectBound, int timeout);
  void shutdownBoth();
  // With a deadline: bounds the next wait in that direction by what is left of it, or raises the
  // time-out once it has passed.
  void boundByDeadline(int option);

  UINT_PTR m_handle = NO_HANDLE;
  bool m_hasDeadline = false;
  DWORD m_deadline = 0;
  OutputSide m_outputSide{this};
};

} // namespace tamsa
