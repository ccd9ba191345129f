#include "net/Ping.h"

#include "lang/IOException.h"
#include "lang/IllegalArgumentException.h"
#include "lang/Messages.h"
#include "lang/WsaIOException.h"
#include "net/SocketLibrary.h"
#include "platform/api/Kernel.h"
#include "platform/api/KernelMemory.h"
#include "platform/api/Winsock.h"

namespace tamsa {

namespace {

// The options record followed by one reply record (sized for this platform's records).
constexpr SIZE_T WORKING_AREA_SIZE = sizeof(IP_OPTION_INFORMATION) + sizeof(ICMP_ECHO_REPLY);

} // namespace

Ping::Ping() {
  startSocketLibrary();
  void* area = VirtualAlloc(nullptr, WORKING_AREA_SIZE, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (area == nullptr) {
    IOException* failure = new IOException();
    stopSocketLibrary();
    throw failure;
  }
  m_options = static_cast<IP_OPTION_INFORMATION*>(area);
  m_reply = reinterpret_cast<ICMP_ECHO_REPLY*>(static_cast<char*>(area) + sizeof(IP_OPTION_INFORMATION));

  m_module = LoadLibraryA("ICMP.DLL");
  if (m_module != nullptr) {
    m_create = reinterpret_cast<IcmpCreateFileFunction>(GetProcAddress(m_module, "IcmpCreateFile"));
    m_close = reinterpret_cast<IcmpCloseHandleFunction>(GetProcAddress(m_module, "IcmpCloseHandle"));
    m_send = reinterpret_cast<IcmpSendEchoFunction>(GetProcAddress(m_module, "IcmpSendEcho"));
  }
  if (m_module == nullptr || m_create == nullptr || m_close == nullptr || m_send == nullptr) {
    // Without all three functions there is no echo client: the caller measures another way.
    IOException* failure = new IOException();
    if (m_module != nullptr) {
      FreeLibrary(m_module);
    }
    VirtualFree(area, 0, MEM_RELEASE);
    stopSocketLibrary();
    throw failure;
  }
  // A handle that cannot be made is not detected here: every echo then fails and every
  // measurement gives -1.
  m_echoHandle = m_create();
}

Ping::~Ping() {
  VirtualFree(m_options, 0, MEM_RELEASE);
  m_close(m_echoHandle);
  FreeLibrary(m_module);
  stopSocketLibrary();
}

void Ping::setTimeout(int milliseconds) {
  if (milliseconds < 0) {
    throw new IllegalArgumentException(toTranslate("a negative time-out"));
  }
  m_timeout = milliseconds;
}

int Ping::echo(int timeToLive) {
  m_replyAddress = -1;
  m_tally = EchoTally();
  int answered = m_count;
  long long sum = 0;
  for (int sent = 0; sent < m_count; ++sent) {
    ++m_tally.sent;
    m_options->Ttl = static_cast<UCHAR>(timeToLive & 0xFF);
    DWORD replies = m_send(m_echoHandle, static_cast<IPAddr>(m_address), nullptr, 0, m_options, m_reply,
                           sizeof(ICMP_ECHO_REPLY), static_cast<DWORD>(m_timeout));
    if (replies == 0 && GetLastError() == IP_NO_RESOURCES) {
      // The system had no room for the request: no answer of the host's to count.
      WSASetLastError(WSAENOBUFS);
      throw new WsaIOException();
    }
    if (replies == 0) {
      --answered;
    } else {
      sum += m_reply->RoundTripTime;
      m_tally.totalMicroseconds += static_cast<long long>(m_reply->RoundTripTime) * 1000 + m_reply->Reserved;
      ++m_tally.answered;
      m_replyAddress = static_cast<int>(m_reply->Address);
    }
  }
  // A count of 0 or below sends nothing and measures nothing.
  if (answered <= 0) {
    return -1;
  }
  long long average = sum / answered;
  return average > m_timeout ? -1 : static_cast<int>(average);
}

} // namespace tamsa
