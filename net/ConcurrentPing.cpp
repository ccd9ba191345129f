#include "net/ConcurrentPing.h"

#include "lang/IOException.h"
#include "lang/IllegalArgumentException.h"
#include "lang/Messages.h"
#include "lang/Synchronized.h"
#include "lang/WsaIOException.h"
#include "platform/api/Kernel.h"
#include "platform/api/Winsock.h"

#include <cstring>

namespace tamsa {

namespace {

constexpr int TIME_TO_LIVE = 127;
// One reply record (of either family) and room for the few bytes a reply may carry beyond it.
constexpr DWORD AREA_SIZE =
    (sizeof(ICMP_ECHO_REPLY) > sizeof(ICMPV6_ECHO_REPLY) ? sizeof(ICMP_ECHO_REPLY) : sizeof(ICMPV6_ECHO_REPLY)) + 8;

// Whether tick a comes after tick b on the wrapping millisecond counter.
bool after(DWORD a, DWORD b) { return static_cast<int>(a - b) > 0; }

} // namespace

ConcurrentPing::ConcurrentPing(int timeout, int count, HANDLE stopEvent, int interval, int sendGap)
    : m_origin(GetTickCount()),
      m_stopEvent(stopEvent != nullptr ? stopEvent : CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      m_ownsStopEvent(stopEvent == nullptr), m_timeout(timeout), m_count(count), m_interval(interval),
      m_sendGap(sendGap) {
  if (timeout < 0) {
    if (m_ownsStopEvent && m_stopEvent != nullptr) {
      CloseHandle(m_stopEvent);
    }
    throw new IllegalArgumentException(toTranslate("a negative time-out"));
  }
  m_module = LoadLibraryA("ICMP.DLL");
  if (m_module != nullptr) {
    m_create = reinterpret_cast<IcmpCreateFileFunction>(GetProcAddress(m_module, "IcmpCreateFile"));
    m_close = reinterpret_cast<IcmpCloseHandleFunction>(GetProcAddress(m_module, "IcmpCloseHandle"));
    m_send = reinterpret_cast<IcmpSendEcho2Function>(GetProcAddress(m_module, "IcmpSendEcho2"));
    m_parse = reinterpret_cast<IcmpParseRepliesFunction>(GetProcAddress(m_module, "IcmpParseReplies"));
    m_send6 = reinterpret_cast<Icmp6SendEcho2Function>(GetProcAddress(m_module, "Icmp6SendEcho2"));
    m_parse6 = reinterpret_cast<IcmpParseRepliesFunction>(GetProcAddress(m_module, "Icmp6ParseReplies"));
  }
  if (m_stopEvent == nullptr || m_module == nullptr || m_create == nullptr || m_close == nullptr || m_send == nullptr ||
      m_parse == nullptr) {
    IOException* failure = new IOException();
    if (m_module != nullptr) {
      FreeLibrary(m_module);
    }
    if (m_ownsStopEvent && m_stopEvent != nullptr) {
      CloseHandle(m_stopEvent);
    }
    throw failure;
  }
  m_echoHandle = m_create();
  if (m_echoHandle == INVALID_HANDLE_VALUE) {
    IOException* failure = new IOException();
    FreeLibrary(m_module);
    if (m_ownsStopEvent) {
      CloseHandle(m_stopEvent);
    }
    throw failure;
  }
  // Without ICMPv6 the IPv6 hosts are measured another way (hasIpv6).
  auto create6 = reinterpret_cast<Icmp6CreateFileFunction>(GetProcAddress(m_module, "Icmp6CreateFile"));
  if (create6 != nullptr && m_send6 != nullptr && m_parse6 != nullptr) {
    m_echoHandle6 = create6();
  }
}

ConcurrentPing::~ConcurrentPing() {
  m_close(m_echoHandle);
  if (m_echoHandle6 != INVALID_HANDLE_VALUE) {
    m_close(m_echoHandle6);
  }
  for (Echo& echo : m_abandoned) {
    CloseHandle(echo.event);
  }
  FreeLibrary(m_module);
  if (m_ownsStopEvent) {
    CloseHandle(m_stopEvent);
  }
}

DWORD ConcurrentPing::reserveSend(DWORD earliest) {
  Synchronized guard(this);
  // Times are kept as milliseconds since the client was made, which do not wrap in practice.
  DWORD now = GetTickCount() - m_origin;
  DWORD at = earliest - m_origin;
  at = static_cast<int>(at - now) > 0 ? at : now;
  auto gap = static_cast<DWORD>(m_sendGap);
  // Sends already taken for the past no longer hold any time.
  m_reservedSends.erase(m_reservedSends.begin(), m_reservedSends.lower_bound(now > gap ? now - gap : 0));
  // The earliest time at least a gap away from every send already taken, early or late: a host's
  // later echo taken far ahead does not hold back another host's first one.
  for (auto taken = m_reservedSends.lower_bound(at > gap ? at - gap + 1 : 0);
       taken != m_reservedSends.end() && *taken < at + gap; ++taken) {
    at = *taken + gap;
  }
  m_reservedSends.insert(at);
  return at + m_origin;
}

bool ConcurrentPing::waitUntil(DWORD tick) {
  for (;;) {
    DWORD now = GetTickCount();
    DWORD wait = after(tick, now) ? tick - now : 0;
    if (WaitForSingleObject(m_stopEvent, wait) == WAIT_OBJECT_0) {
      return false;
    } else if (wait == 0) {
      return true;
    }
  }
}

void ConcurrentPing::abandon(std::list<Echo>& echoes) noexcept {
  if (echoes.empty()) {
    return;
  }
  Synchronized guard(this);
  m_abandoned.splice(m_abandoned.end(), echoes);
}

int ConcurrentPing::measure(int address, EchoTally* tally) { return measureEchoes(HostAddress::ipv4(address), tally); }

int ConcurrentPing::measure6(const HostAddress& address, EchoTally* tally) {
  return hasIpv6() ? measureEchoes(address, tally) : UNREACHABLE;
}

int ConcurrentPing::measureEchoes(const HostAddress& address, EchoTally* tally) {
  EchoTally counted;
  bool ipv6 = address.isIpv6();
  sockaddr_in6 destination{};
  destination.sin6_family = AF_INET6;
  if (ipv6) {
    std::memcpy(destination.sin6_addr.s6_addr, address.getIpv6(), sizeof destination.sin6_addr.s6_addr);
    destination.sin6_scope_id = static_cast<ULONG>(address.getScope());
  }
  sockaddr_in6 source{};
  source.sin6_family = AF_INET6;
  int unreachable = 0;
  int count = m_count;
  if (count <= 0) {
    return -1;
  }
  // The echoes sent: their reply areas are written when the replies come, so whatever way this
  // ends before they have all come (a stop, the system's shortage, a failed allocation), they are
  // kept until the handle is closed.
  std::list<Echo> echoes;
  struct KeptOnTheWayOut {
    ConcurrentPing* ping;
    std::list<Echo>& echoes;
    ~KeptOnTheWayOut() { ping->abandon(echoes); }
  } kept{this, echoes};
  DWORD first = GetTickCount();
  for (int index = 0; index < count; ++index) {
    DWORD at = reserveSend(first + static_cast<DWORD>(index) * static_cast<DWORD>(m_interval));
    if (!waitUntil(at)) {
      return STOPPED;
    }
    if (index == 0) {
      first = at;
    }

    // In the list before it is sent, so that no allocation comes between its send and its keeping.
    Echo& echo = echoes.emplace_back();
    echo.area.reset(new unsigned char[AREA_SIZE]());
    echo.event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    IP_OPTION_INFORMATION options{};
    options.Ttl = TIME_TO_LIVE;
    if (echo.event == nullptr) {
      echoes.pop_back();
      continue; // counts as unanswered
    }
    DWORD sent = ipv6 ? m_send6(m_echoHandle6, echo.event, nullptr, nullptr, &source, &destination, nullptr, 0,
                                &options, echo.area.get(), AREA_SIZE, static_cast<DWORD>(m_timeout))
                      : m_send(m_echoHandle, echo.event, nullptr, nullptr, static_cast<IPAddr>(address.getIpv4()),
                               nullptr, 0, &options, echo.area.get(), AREA_SIZE, static_cast<DWORD>(m_timeout));
    if (sent == 0 && GetLastError() != ERROR_IO_PENDING) {
      DWORD status = GetLastError();
      CloseHandle(echo.event);
      echoes.pop_back();
      if (status == IP_NO_RESOURCES) {
        // The system had no room for the request: the caller's shortage, not the host's answer.
        WSASetLastError(WSAENOBUFS);
        throw new WsaIOException();
      }
      unreachable += ipv6 && (status == IP_DEST_NO_ROUTE || status == IP_DEST_HOST_UNREACHABLE) ? 1 : 0;
      continue; // could not be sent: unanswered
    }
  }
  counted.sent = count > 0 ? count : 0;
  int answered = 0;
  long long sum = 0;
  for (Echo& echo : echoes) {
    HANDLE waits[2] = {echo.event, m_stopEvent};
    DWORD woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woken != WAIT_OBJECT_0) {
      return STOPPED;
    }
    if (ipv6 && m_parse6(echo.area.get(), AREA_SIZE) != 0) {
      ICMPV6_ECHO_REPLY reply;
      std::memcpy(&reply, echo.area.get(), sizeof reply);
      sum += reply.RoundTripTime;
      counted.totalMicroseconds += static_cast<long long>(reply.RoundTripTime) * 1000;
      ++answered;
    } else if (!ipv6 && m_parse(echo.area.get(), AREA_SIZE) != 0) {
      const auto* reply = reinterpret_cast<const ICMP_ECHO_REPLY*>(echo.area.get());
      sum += reply->RoundTripTime;
      counted.totalMicroseconds += static_cast<long long>(reply->RoundTripTime) * 1000 + reply->Reserved;
      ++answered;
    }
  }
  counted.answered = answered;
  if (tally != nullptr) {
    *tally = counted;
  }
  // Every reply is in (or its time is up): nothing writes to the areas any more.
  for (Echo& echo : echoes) {
    CloseHandle(echo.event);
  }
  echoes.clear();
  if (answered == 0) {
    return unreachable > 0 && unreachable == count ? UNREACHABLE : -1;
  }
  long long average = sum / answered;
  return average > m_timeout ? -1 : static_cast<int>(average);
}

} // namespace tamsa
