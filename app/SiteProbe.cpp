#include "app/SiteProbe.h"

#include "app/Results.h"
#include "app/Texts.h"
#include "lang/IOException.h"
#include "lang/InterruptedIOException.h"
#include "net/ResolveHost.h"
#include "io/InputStream.h"
#include "net/Socket.h"
#include "platform/api/Kernel.h"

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

int SiteProbe::measureSite(const tamsa::String& address) {
  return m_ping != nullptr ? measurePing(address) : measureFtp(address.getBytes());
}

int SiteProbe::measurePing(const tamsa::String& address) {
  try {
    if (m_families == tamsa::AddressFamilies::IPV4) {
      m_ping->setAddress(tamsa::resolveHost(address.getBytes()));
    } else {
      tamsa::HostAddress first = tamsa::resolveAddresses(address.getBytes(), m_families).front();
      if (first.isIpv6()) {
        if (m_ping6 == nullptr) {
          return measureFtp(address.getBytes());
        }
        m_ping6->setAddress(first);
        int time = m_ping6->echo(PING_TIME_TO_LIVE);
        return time == tamsa::Ping6::UNREACHABLE ? RESULT_FAILED : time < 0 ? RESULT_TIMEOUT : time;
      }
      m_ping->setAddress(first.getIpv4());
    }
    int time = m_ping->echo(PING_TIME_TO_LIVE);
    return time < 0 ? RESULT_TIMEOUT : time;
  } catch (tamsa::IOException* exception) {
    std::unique_ptr<tamsa::IOException> owned(exception);
    return owned->getCode() == HOST_NOT_FOUND_CODE ? RESULT_NOT_FOUND : RESULT_FAILED;
  }
}

int SiteProbe::measureFtp(const char* address) {
  // The socket bounds the connect and the wait for the greeting by the time-out; 0 would leave
  // the system's own bounds, so the shortest bound stands for it, as a 0 time-out does for echoes.
  int bound = m_timeout > 0 ? m_timeout : 1;
  int answered = m_loop;
  int sum = 0;
  int lastOutcome = RESULT_TIMEOUT;
  for (int attempt = 0; attempt < m_loop; ++attempt) {
    if (m_stopEvent != nullptr && WaitForSingleObject(m_stopEvent, 0) == WAIT_OBJECT_0) {
      return RESULT_FAILED;
    }
    std::unique_ptr<tamsa::Socket> socket;
    std::unique_ptr<tamsa::InputStream> input;
    try {
      DWORD start = GetTickCount();
      socket.reset(new tamsa::Socket(address, FTP_PORT, bound, m_families));
      input.reset(socket->getInputStream());
      input->read();
      sum += static_cast<int>(GetTickCount() - start);
      socket->close();
    } catch (tamsa::InterruptedIOException* exception) {
      std::unique_ptr<tamsa::InterruptedIOException> owned(exception);
      if (socket) {
        socket->closeQuietly();
      }
      return RESULT_FAILED;
    } catch (tamsa::IOException* exception) {
      std::unique_ptr<tamsa::IOException> owned(exception);
      if (socket) {
        socket->closeQuietly();
      }
      --answered;
      lastOutcome = outcomeOf(owned->getCode());
    }
  }
  if (answered <= 0) {
    return lastOutcome;
  }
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
  if ((value & (1 << 24)) != 0) {
    return new tamsa::String();
  }
  char text[20];
  wsprintfA(text, texts::SECONDS_FORMAT, value / 1000, value % 1000);
  return new tamsa::String(text);
}

} // namespace zarnok
