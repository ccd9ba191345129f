#pragma once
// The ICMP echo client over the system's ICMP library, "ICMP.DLL", loaded at run time. One
// measurement sends count echoes, each waiting up to the time-out, and answers with the mean
// round trip of the answered ones (unanswered ones are left out), or -1 when none was answered,
// the count is not above 0, or the mean is above the time-out. An echo the system has no room to
// send (network buffers, memory) is the caller's own shortage, never the host's: the measurement
// raises WsaIOException with code 10055. Used by one thread at a time.

#include "lang/Object.h"
#include "net/EchoTally.h"
#include "net/Pinger.h"
#include "platform/api/Icmp.h"

namespace tamsa {

class Ping : public Object, public Pinger {
public:
  // Takes a hold on the socket library, gets the working area, loads the ICMP library and makes
  // the echo handle. Raises IOException (with the system's error) when the working area cannot be
  // had or the library or one of its three functions cannot be found; nothing is kept then.
  Ping();
  Ping(const Ping&) = delete;
  Ping& operator=(const Ping&) = delete;
  ~Ping() override;

  void setAddress(int address) override { m_address = address; }
  // Raises IllegalArgumentException for a negative time-out, which the system's DWORD would read
  // as about 49.7 days; 0 is the shortest wait.
  void setTimeout(int milliseconds) override;
  void setCount(int count) override { m_count = count; }
  int getAddress() override { return m_address; }
  int getTimeout() override { return m_timeout; }
  int getCount() override { return m_count; }
  int echo(int timeToLive) override;
  int ping() override { return echo(127); }
  int getReplyAddress() override { return m_replyAddress; }
  // The echoes of the last measurement.
  const EchoTally& getTally() const { return m_tally; }

private:
  HANDLE m_echoHandle = INVALID_HANDLE_VALUE;
  // One working area from the system: the options record, then the reply area.
  IP_OPTION_INFORMATION* m_options = nullptr;
  ICMP_ECHO_REPLY* m_reply = nullptr;
  HMODULE m_module = nullptr;
  IcmpCreateFileFunction m_create = nullptr;
  IcmpCloseHandleFunction m_close = nullptr;
  IcmpSendEchoFunction m_send = nullptr;
  int m_address = -1;
  int m_replyAddress = -1;
  EchoTally m_tally;
  int m_timeout = 8000;
  int m_count = 1;
};

} // namespace tamsa
