#pragma once
// One ICMP socket that sends echo requests and waits for their replies: the object behind an
// IcmpCreateFile (IPv4) or Icmp6CreateFile (IPv6) handle. A Linux ping socket (SOCK_DGRAM,
// IPPROTO_ICMP or IPPROTO_ICMPV6) where the system allows one, else a raw socket: the family's
// one EchoSocketReserve opened at start-up (given back when this closes), or one opened now (root
// or cap_net_raw). Any thread may call every member.
//
// A synchronous echo (sendEcho) reads the socket on the calling thread; such calls are served one
// at a time. An asynchronous echo (sendEchoAsync) returns once its request is out; a receiver
// thread, started with the first one, matches replies to the requests in flight and completes each
// (reply stored, or its time-out passed) by setting its event. Once the receiver runs, synchronous
// echoes are answered through it too, so no reply is read by two readers. Round trips are taken
// from the kernel's receive time stamp (SO_TIMESTAMPNS), so a busy process does not lengthen them,
// and that stamp says whether a reply came before its time-out, however late it is read.
// A reply is taken only when it is the answer to the request (EchoCookie): its identifier, its
// sequence and its source, the cookie and sequence in its data, and on an IPv4 raw socket its
// checksum (the kernel checks ICMPv6 checksums itself).
// A synchronous echo read on the calling thread also ends, as timed out, once that thread's socket
// interrupt (PlatformSetSocketInterrupt) is signalled.

#include "platform/api/Icmp.h"
#include "platform/kernel/HandleTable.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

class KernelEvent;

// A destination or a reply's source: an IPv4 address (the first 4 bytes) or an IPv6 address with
// its zone, in network order.
struct EchoAddress {
  bool ipv6 = false;
  std::array<unsigned char, 16> bytes{};
  std::uint32_t scope = 0;

  static EchoAddress fromIpv4(IPAddr address);
  IPAddr ipv4() const;
  bool operator==(const EchoAddress& other) const { return ipv6 == other.ipv6 && bytes == other.bytes; }
};

class EchoSocket : public KernelObject {
public:
  enum class Kind { Ping, Raw };
  enum class Family { Ipv4, Ipv6 };

  // Null when neither kind of socket can be opened for the family.
  static std::shared_ptr<EchoSocket> open(Family family = Family::Ipv4);
  // Whether open would succeed now (opens a socket and closes it again).
  static bool canOpen(Family family = Family::Ipv4);

  EchoSocket(int descriptor, Kind kind, std::uint16_t identifier, Family family = Family::Ipv4);
  ~EchoSocket() override;
  EchoSocket(const EchoSocket&) = delete;
  EchoSocket& operator=(const EchoSocket&) = delete;

  Kind kind() const { return m_kind; }
  Family family() const { return m_family; }
  // The size of one reply record of the family (ICMP_ECHO_REPLY or ICMPV6_ECHO_REPLY).
  std::size_t recordSize() const;

  // Returns 1 with the reply stored, or 0 with `status` set to the IP_... reason.
  DWORD sendEcho(const EchoAddress& destination, const void* data, WORD size, const IP_OPTION_INFORMATION* options,
                 void* reply, DWORD replySize, DWORD timeout, ULONG& status);
  // Sends the request and returns true at once; the reply area is written (the record's Status
  // IP_SUCCESS, or IP_REQ_TIMED_OUT) before `done` is set. False with `status` when the request
  // could not be sent; the area is then untouched and `done` is not set.
  bool sendEchoAsync(const EchoAddress& destination, const void* data, WORD size, const IP_OPTION_INFORMATION* options,
                     void* reply, DWORD replySize, DWORD timeout, std::shared_ptr<KernelEvent> done, ULONG& status,
                     bool synchronous = false);
  // Drops every request in flight: their reply areas are not written and their events not set
  // after this returns. Called when the handle is closed. A synchronous echo waiting on the
  // receiver is answered as timed out instead, so that its caller does not wait for ever.
  void cancelAll();

private:
  struct Pending {
    std::uint16_t sequence; // as it stands in the packet
    EchoAddress destination;
    long long sentStamp; // CLOCK_REALTIME nanoseconds, the clock of the receive time stamps
    long long sentMonotonic;
    long long deadline; // CLOCK_MONOTONIC nanoseconds
    void* reply;
    DWORD replySize;
    std::shared_ptr<KernelEvent> done;
    bool synchronous; // a sendEcho call waits on it
  };
  struct Received {
    EchoAddress source;
    std::uint16_t identifier;
    std::uint16_t sequence;
    const unsigned char* data;
    std::size_t dataSize;
    int timeToLive;
    long long stamp; // CLOCK_REALTIME nanoseconds; 0 when the kernel gave none
  };

  bool applyOptions(const IP_OPTION_INFORMATION* options);
  // With m_sendMutex held: builds the next request into m_request and gives its sequence; false
  // with `status` when it cannot be made.
  bool buildRequest(const void* data, WORD size, const IP_OPTION_INFORMATION* options, std::uint16_t& sequence,
                    ULONG& status);
  // With m_sendMutex held: sends m_request; false with `status` when it cannot go.
  bool transmit(const EchoAddress& destination, ULONG& status);
  // Reads one datagram into buffer without waiting: 1 for an echo reply that carries this
  // process's prefix (its data, after the prefix, points into buffer), 0 for anything else, -1
  // when nothing more is queued.
  int receive(std::vector<unsigned char>& buffer, Received& packet);
  // The data of an echo reply message of length bytes into packet, after the prefix: 1 when the
  // prefix is this process's for the packet's sequence, else 0.
  static int takeData(const unsigned char* message, std::size_t length, Received& packet);
  void storeReply(const Received& packet, long long sentStamp, long long arrivedMonotonic, long long sentMonotonic,
                  void* reply, DWORD replySize) const;
  void storeTimeout(void* reply) const;
  void receiveLoop();
  // Completes the echoes in flight whose replies are queued, each in time when the kernel took it
  // in before its deadline.
  void takeReplies(std::vector<unsigned char>& buffer);
  void wake();

  std::mutex m_sendMutex; // one synchronous echo, or one send, at a time
  int m_descriptor;
  Kind m_kind;
  Family m_family;
  std::uint16_t m_identifier;   // as it stands in the packet (network byte order)
  std::uint16_t m_nextSequence; // from a random start
  int m_timeToLive = -1;        // -1: the system's default
  int m_typeOfService = 0;
  std::vector<unsigned char> m_request;
  std::vector<unsigned char> m_received;

  std::mutex m_pendingMutex; // the fields below
  std::vector<Pending> m_pending;
  std::thread m_receiver;
  int m_wakeDescriptor = -1; // an eventfd that stops a receiver's wait
  bool m_stopping = false;
};

} // namespace platform
