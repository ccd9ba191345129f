#pragma once
// One ICMP socket that sends echo requests and waits for their replies: the object behind an
// IcmpCreateFile handle. A Linux ping socket (SOCK_DGRAM, IPPROTO_ICMP) where the system allows
// one, else a raw socket (root or cap_net_raw). Any thread may call sendEcho; calls are served one
// at a time.

#include "platform/api/Icmp.h"
#include "platform/kernel/HandleTable.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

class EchoSocket : public KernelObject {
public:
  enum class Kind { Ping, Raw };

  // Null when neither kind of socket can be opened.
  static std::shared_ptr<EchoSocket> open();
  // Whether open would succeed now (opens a socket and closes it again).
  static bool canOpen();

  EchoSocket(int descriptor, Kind kind, std::uint16_t identifier);
  ~EchoSocket() override;
  EchoSocket(const EchoSocket&) = delete;
  EchoSocket& operator=(const EchoSocket&) = delete;

  Kind kind() const { return m_kind; }

  // Returns 1 with the reply stored, or 0 with `status` set to the IP_... reason.
  DWORD sendEcho(IPAddr destination, const void* data, WORD size, const IP_OPTION_INFORMATION* options,
                 void* reply, DWORD replySize, DWORD timeout, ULONG& status);

private:
  bool applyOptions(const IP_OPTION_INFORMATION* options);

  std::mutex m_mutex;
  int m_descriptor;
  Kind m_kind;
  std::uint16_t m_identifier; // as it stands in the packet (network byte order)
  std::uint16_t m_nextSequence = 1;
  int m_timeToLive = -1;      // -1: the system's default
  int m_typeOfService = 0;
  std::vector<unsigned char> m_request;
  std::vector<unsigned char> m_received;
};

} // namespace platform
