#pragma once
// The ICMP echo client for many hosts at once: any number of threads may call measure at the same
// time, and their echoes share one echo handle of the system's ICMP library. One measurement sends
// count echoes to its host a fixed interval apart, each waiting up to the time-out on its own, and
// answers as Ping does: the mean round trip of the answered ones, or -1 when none was answered, the
// count is not above 0, or the mean is above the time-out.
//
// Every send of every caller is paced: two sends are at least the send gap apart, so that many
// hosts measured at once do not queue their echoes behind each other on a slow line. A stop event,
// once set, cuts every measurement short, waiting or not (STOPPED).
//
// IPv6 hosts are measured the same way over ICMPv6 (measure6) when an ICMPv6 echo handle could be
// made (hasIpv6); a host that cannot be reached at all (no IPv6 route) gives UNREACHABLE at once.

#include "lang/Object.h"
#include "net/EchoTally.h"
#include "net/HostAddress.h"
#include "platform/api/Icmp.h"

#include <list>
#include <memory>
#include <set>
#include <vector>

namespace tamsa {

class ConcurrentPing : public Object {
public:
  static constexpr int STOPPED = -2;
  static constexpr int UNREACHABLE = -3;
  // One host's echoes go out this far apart, as fping's default period does.
  static constexpr int ECHO_INTERVAL = 1000;
  // Measured behind a 64 kbit/s line, where one echo takes 3.5 ms each way: with no gap 28 % of
  // the mirror pairs came out in another order than one after another, with 4 ms 4 %, with 6 ms
  // 2.5 % and with 8 ms 1.6 %, while 200 mirrors took 0.64, 0.73 and 0.86 times fping's time.
  // 6 ms keeps both well inside their goals (5 %, 1.05).
  static constexpr int SEND_GAP = 6;

  // Loads the ICMP library and makes the echo handle. Raises IOException when the library or one
  // of its functions cannot be found, or no handle can be made, and IllegalArgumentException for a
  // negative time-out. stopEvent may be null (no stop).
  ConcurrentPing(int timeout, int count, HANDLE stopEvent, int interval = ECHO_INTERVAL, int sendGap = SEND_GAP);
  ConcurrentPing(const ConcurrentPing&) = delete;
  ConcurrentPing& operator=(const ConcurrentPing&) = delete;
  // Closes the echo handle, which drops the echoes still in flight, then frees their areas.
  ~ConcurrentPing() override;

  // address in network byte order. Milliseconds, -1, or STOPPED; tally, when given, gets the
  // echoes counted (unless STOPPED). An echo the system has no room to send (network buffers,
  // memory, a full send buffer) ends the measurement with WsaIOException, code 10055: the
  // caller's shortage, never the host's answer; its echoes already out are dropped.
  int measure(int address, EchoTally* tally = nullptr);
  // Whether IPv6 hosts can be measured (an ICMPv6 socket could be opened).
  bool hasIpv6() const { return m_echoHandle6 != INVALID_HANDLE_VALUE; }
  // An IPv6 host, when hasIpv6. Milliseconds, -1, STOPPED or UNREACHABLE; tally as for measure.
  int measure6(const HostAddress& address, EchoTally* tally = nullptr);

private:
  struct Echo {
    HANDLE event = nullptr;
    std::unique_ptr<unsigned char[]> area;
  };

  // Takes the first tick, not before earliest, at which a send is a gap away from every other
  // send taken, and returns it.
  DWORD reserveSend(DWORD earliest);
  // False when the stop event is set first.
  bool waitUntil(DWORD tick);
  // Keeps the echoes (maybe still in flight) until the handle is closed. Asks for no memory, so
  // that it serves on the way out of a failed allocation too.
  void abandon(std::list<Echo>& echoes) noexcept;
  // Sends the echoes to either family's host and waits for them.
  int measureEchoes(const HostAddress& address, EchoTally* tally);

  DWORD m_origin;
  HMODULE m_module = nullptr;
  IcmpCreateFileFunction m_create = nullptr;
  IcmpCloseHandleFunction m_close = nullptr;
  IcmpSendEcho2Function m_send = nullptr;
  IcmpParseRepliesFunction m_parse = nullptr;
  Icmp6SendEcho2Function m_send6 = nullptr;
  IcmpParseRepliesFunction m_parse6 = nullptr;
  HANDLE m_echoHandle = INVALID_HANDLE_VALUE;
  HANDLE m_echoHandle6 = INVALID_HANDLE_VALUE;
  HANDLE m_stopEvent;
  bool m_ownsStopEvent;
  int m_timeout;
  int m_count;
  int m_interval;
  int m_sendGap;
  std::set<DWORD> m_reservedSends; // under the monitor, in milliseconds from m_origin
  std::list<Echo> m_abandoned;     // under the monitor
};

} // namespace tamsa
