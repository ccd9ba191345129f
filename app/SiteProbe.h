#pragma once
// Measures one mirror, by ICMP echo when an echo client is given and by timed TCP connects to its
// FTP port otherwise, and turns the result into the text of the list's response-time column. A
// mirror is measured at the first address of the allowed families in the system's order, where a
// download would go: an IPv6 one by ICMPv6 echo (or, without an ICMPv6 client, by TCP connects).
// Used on the measurement worker only; it blocks for as long as its network operations take.

#include "app/LocalShortage.h"
#include "app/Results.h"
#include "lang/String.h"
#include "net/HostAddress.h"
#include "net/Ping.h"
#include "net/Ping6.h"

namespace zarnok {

class SiteProbe {
public:
  // ping may be null (FTP mode, or no echo client could be made). timeout is in milliseconds,
  // loop the number of attempts; both come from the settings.
  // stopEvent, when given, is looked at before each FTP attempt: once it is set the probe ends at
  // once with RESULT_FAILED, so that a stopped pass waits for one attempt at most.
  // ping6, when given, measures the IPv6 mirrors; families restricts the addresses taken.
  // shortage, when given, is the pass's: a probe that runs short of descriptors or buffers waits
  // there for another probe's socket and tries again. Without it (or when waiting cannot help) the
  // shortage raises its IOException, which stops the pass: it is never the mirror's result.
  // A negative time-out raises IllegalArgumentException: the settings clamp theirs, and a socket
  // would read one as no bound at all. 0 is the shortest bound, about 1 ms, as for an echo.
  SiteProbe(tamsa::Ping* ping, int timeout, int loop, HANDLE stopEvent = nullptr, tamsa::Ping6* ping6 = nullptr,
            tamsa::AddressFamilies families = tamsa::AddressFamilies::BOTH, LocalShortage* shortage = nullptr);

  // The result of one mirror's address: a time in milliseconds or one of the RESULT_ codes.
  // Raises nothing for network failures; they become outcome codes. The program's own shortage
  // (LocalShortage) is no network failure: it raises.
  // detail, when given, gets the whole measurement.
  int measureSite(const tamsa::String& address, Measurement* detail = nullptr);

  // The mean time from the start of the connect (name lookup included) to the first byte of the
  // server's greeting, over the answered attempts. Each attempt is bounded by the time-out: a
  // server that accepts and stays silent counts as a time-out. When no attempt was answered, the
  // outcome of the last one decides; with no attempts at all, RESULT_TIMEOUT.
  int measureFtp(const char* address, Measurement* detail = nullptr);

  // The address in network byte order as a dotted quad.
  static std::string dotted(int address);
  // An address as scripts read it: a dotted quad, or IPv6 in its short form (RFC 5952).
  static std::string textOf(const tamsa::HostAddress& address);

  // "%d.%03d秒" for a time, "timeout", "見つかりません" or "測定できません" for the codes, and the
  // empty text for any other value with bit 24 set. A new String owned by the caller.
  static tamsa::String* timeText(int value);

private:
  int measurePing(const tamsa::String& address, Measurement* detail);
  // The attempts of measureFtp, counting them into measured.
  int measureFtpAttempts(const char* address, Measurement& measured);

  tamsa::Ping* m_ping;
  tamsa::Ping6* m_ping6;
  int m_timeout;
  int m_loop;
  HANDLE m_stopEvent;
  tamsa::AddressFamilies m_families;
  LocalShortage* m_shortage;
};

} // namespace zarnok
