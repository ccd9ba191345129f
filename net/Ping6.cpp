/*
 * Sends ICMPv6 echoes one after another and reduces them to one number. The constructor finds the
 * library functions and opens the handle that echo uses for each request, and the destructor
 * releases what it took. echo starts a new m_tally, adds up the round trips and sorts failures
 * into a shortage, which throws, no route, and no answer.
 */
#include "net/Ping6.h"

#include "lang/IOException.h"
#include "lang/IllegalArgumentException.h"
#include "lang/Messages.h"
#include "lang/WsaIOException.h"
#include "net/SocketLibrary.h"
#include "platform/api/Kernel.h"
#include "platform/api/Winsock.h"

#include <cstring>

namespace tamsa {

namespace {

// One reply record and room for the few bytes a reply may carry beyond it.
constexpr DWORD AREA_SIZE = sizeof(ICMPV6_ECHO_REPLY) + 8;

} // namespace

Ping6::Ping6() {
  startSocketLibrary();
  m_module = LoadLibraryA("ICMP.DLL");
  Icmp6CreateFileFunction create = nullptr;
  if (m_module != nullptr) {
    create = reinterpret_cast<Icmp6CreateFileFunction>(GetProcAddress(m_module, "Icmp6CreateFile"));
    m_close = reinterpret_cast<IcmpCloseHandleFunction>(GetProcAddress(m_module, "IcmpCloseHandle"));
    m_send = reinterpret_cast<Icmp6SendEcho2Function>(GetProcAddress(m_module, "Icmp6SendEcho2"));
  }
  if (create != nullptr && m_close != nullptr && m_send != nullptr) {
    m_echoHandle = create();
  }
  // One test covers each failure: without the library or a function, the handle still has its
  // initial invalid value.
  if (m_echoHandle == INVALID_HANDLE_VALUE) {
    IOException* failure = new IOException();
    if (m_module != nullptr) {
      FreeLibrary(m_module);
    }
    stopSocketLibrary();
    throw failure;
  }
}

Ping6::~Ping6() {
  // The handle goes first, because m_close points into the library that the next line unloads.
  m_close(m_echoHandle);
  FreeLibrary(m_module);
  stopSocketLibrary();
}

void Ping6::setTimeout(int milliseconds) {
  if (milliseconds < 0) {
    throw new IllegalArgumentException(toTranslate("a negative time-out"));
  }
  m_timeout = milliseconds;
}

int Ping6::echo(int hopLimit) {
  sockaddr_in6 destination{};
  destination.sin6_family = AF_INET6;
  std::memcpy(destination.sin6_addr.s6_addr, m_address.getIpv6(), sizeof destination.sin6_addr.s6_addr);
  destination.sin6_scope_id = static_cast<ULONG>(m_address.getScope());
  // An all-zero source address leaves the choice of address to the system.
  sockaddr_in6 source{};
  source.sin6_family = AF_INET6;
  IP_OPTION_INFORMATION options{};
  int answered = 0;
  int unreachable = 0;
  long long sum = 0;
  m_tally = EchoTally();
  for (int sent = 0; sent < m_count; ++sent) {
    ++m_tally.sent;
    unsigned char area[AREA_SIZE] = {};
    options.Ttl = static_cast<UCHAR>(hopLimit & 0xFF);
    if (m_send(m_echoHandle, nullptr, nullptr, nullptr, &source, &destination, nullptr, 0, &options, area, AREA_SIZE,
               static_cast<DWORD>(m_timeout)) != 0) {
      ICMPV6_ECHO_REPLY reply;
      // Copied out because a byte array need not be aligned for the record.
      std::memcpy(&reply, area, sizeof reply);
      sum += reply.RoundTripTime;
      ++answered;
      ++m_tally.answered;
      m_tally.totalMicroseconds += static_cast<long long>(reply.RoundTripTime) * 1000;
    } else {
      // Read straight after the failed send, before another call can change it.
      DWORD status = GetLastError();
      if (status == IP_NO_RESOURCES) {
        // The system had no room for the request: no answer of the host's to count.
        WSASetLastError(WSAENOBUFS);
        throw new WsaIOException();
      }
      unreachable += status == IP_DEST_NO_ROUTE || status == IP_DEST_HOST_UNREACHABLE ? 1 : 0;
    }
  }
  if (answered == 0) {
    // Every echo must have found no route: two such failures and one time-out out of three give
    // -1.
    return m_count > 0 && unreachable == m_count ? UNREACHABLE : -1;
  }
  // Whole division drops the fraction: 10 and 11 ms give 10.
  long long average = sum / answered;
  return average > m_timeout ? -1 : static_cast<int>(average);
}

} // namespace tamsa
