#pragma once
// The ICMPv6 echo client, the IPv6 counterpart of Ping, over the same ICMP library ("ICMP.DLL",
// its Icmp6 functions). One measurement sends count echoes, each waiting up to the time-out, and
// answers with the mean round trip of the answered ones, -1 when none was answered (or the count
// is not above 0, or the mean is above the time-out), or UNREACHABLE when every echo failed to
// leave because the host cannot be reached at all (no IPv6 route): that is known at once, without
// waiting out a time-out. Used by one thread at a time.

#include "lang/Object.h"
#include "net/EchoTally.h"
#include "net/HostAddress.h"
#include "platform/api/Icmp.h"

namespace tamsa {

class Ping6 : public Object {
public:
  static constexpr int UNREACHABLE = -3;

  // Takes a hold on the socket library, loads the ICMP library and makes the ICMPv6 echo handle.
  // Raises IOException when the library, one of its functions or the handle cannot be had (no
  // ICMPv6 socket can be opened here); nothing is kept then.
  Ping6();
  Ping6(const Ping6&) = delete;
  Ping6& operator=(const Ping6&) = delete;
  ~Ping6() override;

  void setAddress(const HostAddress& address) { m_address = address; }
  // Raises IllegalArgumentException for a negative time-out, as Ping does.
  void setTimeout(int milliseconds);
  void setCount(int count) { m_count = count; }
  // Milliseconds, -1 or UNREACHABLE; hopLimit is the IPv6 counterpart of the time to live. Raises
  // WsaIOException with code 10055 when the system has no room to send an echo, as Ping does.
  int echo(int hopLimit);
  // The echoes of the last measurement (round trips in whole milliseconds, as the replies carry them).
  const EchoTally& getTally() const { return m_tally; }

private:
  HANDLE m_echoHandle = INVALID_HANDLE_VALUE;
  HMODULE m_module = nullptr;
  IcmpCloseHandleFunction m_close = nullptr;
  Icmp6SendEcho2Function m_send = nullptr;
  HostAddress m_address;
  int m_timeout = 8000;
  int m_count = 1;
  EchoTally m_tally;
};

} // namespace tamsa
