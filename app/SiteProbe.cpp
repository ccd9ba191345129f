/*
 * Measures one mirror, by echoes when a Ping was given and otherwise by timing TCP connects up to
 * the first byte of the greeting. Either way the answer is a mean time in milliseconds or an
 * outcome code, and the optional detail is filled just before returning. Errors that belong to the
 * mirror become outcome codes, but a shortage on this machine is raised to the caller so that it
 * is not charged to the mirror. In ping mode an IPv6 mirror without a Ping6 falls back to the
 * timed connects.
 */
#include "app/SiteProbe.h"

#include "app/Results.h"
#include "app/Texts.h"
#include "lang/IOException.h"
#include "lang/IllegalArgumentException.h"
#include "lang/InterruptedIOException.h"
#include "lang/Messages.h"
#include "net/ResolveHost.h"
#include "io/InputStream.h"
#include "net/Socket.h"
#include "platform/api/Kernel.h"

#include <cstdio>
#include <memory>

namespace zarnok {

namespace {

constexpr int FTP_PORT = 21;
constexpr int PING_TIME_TO_LIVE = 127;

int outcomeOf(int code) {
  switch (code) {
  case HOST_NOT_FOUND_CODE:
    return RESULT_NOT_FOUND;
  case -1:
    return RESULT_TIMEOUT;
  default:
    return RESULT_FAILED;
  }
}

} // namespace

std::string SiteProbe::textOf(const tamsa::HostAddress& address) {
  if (!address.isIpv6()) {
    return dotted(address.getIpv4());
  }
  // RFC 5952: lower-case hexadecimal groups, the longest run of two or more zero groups as "::".
  const unsigned char* bytes = address.getIpv6();
  unsigned groups[8];
  for (int i = 0; i < 8; ++i) {
    groups[i] = static_cast<unsigned>(bytes[2 * i]) << 8 | bytes[2 * i + 1];
  }
  int bestStart = -1;
  // Starting at 1 means a single zero group is never shortened, and the strict comparison below
  // keeps the first of two equal runs. Groups 1 0 0 2 0 0 0 3 give "1:0:0:2::3".
  int bestLength = 1;
  for (int i = 0; i < 8;) {
    int j = i;
    while (j < 8 && groups[j] == 0) {
      ++j;
    }
    if (j - i > bestLength) {
      bestStart = i;
      bestLength = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string text;
  char group[8];
  for (int i = 0; i < 8; ++i) {
    if (i == bestStart) {
      text += "::";
      // The loop's own step covers the last group of the run. The next group adds no colon,
      // because the text already ends in one.
      i += bestLength - 1;
      continue;
    }
    if (!text.empty() && text.back() != ':') {
      text += ':';
    }
    std::snprintf(group, sizeof group, "%x", groups[i]);
    text += group;
  }
  return text;
}

std::string SiteProbe::dotted(int address) {
  auto value = static_cast<unsigned>(address);
  return std::to_string(value & 0xFF) + "." + std::to_string(value >> 8 & 0xFF) + "." +
         std::to_string(value >> 16 & 0xFF) + "." + std::to_string(value >> 24 & 0xFF);
}

SiteProbe::SiteProbe(tamsa::Ping* ping, int timeout, int loop, HANDLE stopEvent, tamsa::Ping6* ping6,
                     tamsa::AddressFamilies families, LocalShortage* shortage)
    : m_ping(ping), m_ping6(ping6), m_timeout(timeout), m_loop(loop), m_stopEvent(stopEvent), m_families(families),
      m_shortage(shortage) {
  if (timeout < 0) {
    throw new tamsa::IllegalArgumentException(tamsa::toTranslate("a negative time-out"));
  }
}

int SiteProbe::measureSite(const tamsa::String& address, Measurement* detail) {
  return m_ping != nullptr ? measurePing(address, detail) : measureFtp(address.getBytes(), detail);
}

int SiteProbe::measurePing(const tamsa::String& address, Measurement* detail) {
  Measurement measured;
  try {
    // IPv4 alone goes through resolveHost; the other choices take the first address in the list,
    // which may be of either family.
    if (m_families == tamsa::AddressFamilies::IPV4) {
      int host = tamsa::resolveHost(address.getBytes());
      measured.address = dotted(host);
      m_ping->setAddress(host);
    } else {
      tamsa::HostAddress first = tamsa::resolveAddresses(address.getBytes(), m_families).front();
      measured.address = textOf(first);
      if (first.isIpv6()) {
        if (m_ping6 == nullptr) {
          // measureFtp overwrites the whole measurement and leaves its address empty, so the
          // resolved address is kept aside and put back. A shortage it raises passes through the
          // handler below and on to the caller.
          std::string measuredAddress = measured.address;
          measureFtp(address.getBytes(), &measured);
          measured.address = measuredAddress;
          if (detail != nullptr) {
            *detail = measured;
          }
          return measured.result;
        }
        m_ping6->setAddress(first);
        int time = m_ping6->echo(PING_TIME_TO_LIVE);
        // UNREACHABLE is tested before the sign, so it counts as a failure and not as a time-out.
        measured.result = time == tamsa::Ping6::UNREACHABLE ? RESULT_FAILED : time < 0 ? RESULT_TIMEOUT : time;
        measured.sent = m_ping6->getTally().sent;
        measured.answered = m_ping6->getTally().answered;
        measured.microseconds = measured.result < RESULT_TIMEOUT ? m_ping6->getTally().meanMicroseconds() : -1;
        if (detail != nullptr) {
          *detail = measured;
        }
        return measured.result;
      }
      m_ping->setAddress(first.getIpv4());
    }
    int time = m_ping->echo(PING_TIME_TO_LIVE);
    measured.result = time < 0 ? RESULT_TIMEOUT : time;
    measured.sent = m_ping->getTally().sent;
    measured.answered = m_ping->getTally().answered;
    measured.microseconds = time < 0 ? -1 : m_ping->getTally().meanMicroseconds();
  } catch (tamsa::IOException* exception) {
    std::unique_ptr<tamsa::IOException> owned(exception);
    if (LocalShortage::isShortage(owned->getCode())) {
      // Releasing the pointer hands the exception to the next handler; otherwise it would be
      // deleted while in flight.
      throw owned.release();
    }
    measured.result = owned->getCode() == HOST_NOT_FOUND_CODE ? RESULT_NOT_FOUND : RESULT_FAILED;
  }
  if (detail != nullptr) {
    *detail = measured;
  }
  return measured.result;
}

int SiteProbe::measureFtp(const char* address, Measurement* detail) {
  Measurement measured;
  int result = measureFtpAttempts(address, measured);
  measured.result = result;
  if (result < RESULT_TIMEOUT && measured.answered > 0) {
    // Connects are timed in whole milliseconds, so 35 ms is given as 35000.
    measured.microseconds = static_cast<long long>(result) * 1000;
  }
  if (detail != nullptr) {
    *detail = measured;
  }
  return result;
}

int SiteProbe::measureFtpAttempts(const char* address, Measurement& measured) {
  // The socket bounds the connect and the wait for the greeting by the time-out; 0 would leave
  // the system's own bounds, so the shortest bound stands for it, as a 0 time-out does for echoes.
  int bound = m_timeout > 0 ? m_timeout : 1;
  // Starts at the full count and drops by one for each failed attempt, leaving the divisor of the
  // mean.
  int answered = m_loop;
  int sum = 0;
  int lastOutcome = RESULT_TIMEOUT;
  for (int attempt = 0; attempt < m_loop; ++attempt) {
    if (m_stopEvent != nullptr && WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0) {
      return RESULT_FAILED;
    }
    // Declared outside the try so that the handlers can close the socket, and before the stream,
    // so that the stream is destroyed first.
    std::unique_ptr<tamsa::Socket> socket;
    std::unique_ptr<tamsa::InputStream> input;
    // Counts the attempt's socket as the pass's from its making to its closing.
    struct Held {
      LocalShortage* shortage = nullptr;
      ~Held() {
        if (shortage != nullptr) {
          shortage->closed();
        }
      }
    } held;
    // Read before the connect, so that the count handed to waitForSocket also covers sockets
    // closed while this attempt was failing.
    const unsigned long long closesBefore = m_shortage != nullptr ? m_shortage->closes() : 0;
    try {
      DWORD start = GetTickCount();
      ++measured.sent;
      socket.reset(new tamsa::Socket(address, FTP_PORT, bound, m_families));
      if (m_shortage != nullptr) {
        m_shortage->opened();
        held.shortage = m_shortage;
      }
      input.reset(socket->getInputStream());
      input->read();
      // Unsigned subtraction stays right when the tick count wraps between the two readings.
      sum += static_cast<int>(GetTickCount() - start);
      ++measured.answered;
      socket->close();
    } catch (tamsa::InterruptedIOException* exception) {
      std::unique_ptr<tamsa::InterruptedIOException> owned(exception);
      if (socket) {
        socket->closeQuietly();
      }
      // An interrupted attempt ends the whole measurement as failed, and the times summed so far
      // are dropped.
      return RESULT_FAILED;
    } catch (tamsa::IOException* exception) {
      std::unique_ptr<tamsa::IOException> owned(exception);
      if (socket) {
        socket->closeQuietly();
      }
      if (LocalShortage::isShortage(owned->getCode())) {
        // Not the mirror's doing: the attempt is made again once another probe gives a socket
        // back, or the shortage stops the pass.
        if (m_shortage == nullptr || !m_shortage->waitForSocket(m_stopEvent, owned->getCode(), closesBefore)) {
          throw owned.release();
        }
        // Both counters are taken back, so the retry uses up no attempt and does not show in the
        // number sent.
        --measured.sent;
        --attempt;
        continue;
      }
      --answered;
      lastOutcome = outcomeOf(owned->getCode());
    }
  }
  // Only when no attempt was answered does the last failure decide: a time-out followed by an
  // unknown host gives RESULT_NOT_FOUND. A loop of 0 makes no attempt and gives RESULT_TIMEOUT.
  if (answered <= 0) {
    return lastOutcome;
  }
  // Failed attempts do not weigh on the mean: 30 ms, a failure and 41 ms give 71 / 2 = 35.
  return sum / answered;
}

tamsa::String* SiteProbe::timeText(int value) {
  switch (value) {
  case RESULT_TIMEOUT:
    return new tamsa::String("timeout");
  case RESULT_NOT_FOUND:
    return new tamsa::String(texts::NOT_FOUND_TEXT);
  case RESULT_FAILED:
    return new tamsa::String(texts::FAILED_TEXT);
  default:
    break;
  }
  // Bit 24 marks an outcome code, so a code without a case above gets an empty text instead of
  // being shown as a time.
  if ((value & (1 << 24)) != 0) {
    return new tamsa::String();
  }
  char text[20];
  // 12034 ms is passed as 12 and 34.
  wsprintfA(text, texts::SECONDS_FORMAT, value / 1000, value % 1000);
  return new tamsa::String(text);
}

} // namespace zarnok
