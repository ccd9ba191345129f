#include "platform/icmp/EchoSocket.h"

#include "platform/icmp/EchoCookie.h"
#include "platform/icmp/EchoSocketReserve.h"
#include "platform/winsock/SocketInterrupt.h"

#include "platform/kernel/KernelEvent.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include <arpa/inet.h>
#include <linux/icmp.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t headerSize = 8;
constexpr unsigned char echoReply = 0;
constexpr unsigned char echoRequest = 8;
constexpr unsigned char echo6Request = ICMP6_ECHO_REQUEST;
constexpr unsigned char echo6Reply = ICMP6_ECHO_REPLY;
constexpr long long nanosecondsPerMillisecond = 1000000LL;

long long nowNanoseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// When the kernel took in a packet stamped `stamp` (CLOCK_REALTIME, 0 for none), on CLOCK_MONOTONIC:
// a reply that came before its deadline is in time however late this process reads it.
long long arrivalOf(long long stamp) {
  long long now = nowNanoseconds(CLOCK_MONOTONIC);
  return stamp != 0 ? now - std::max(nowNanoseconds(CLOCK_REALTIME) - stamp, 0LL) : now;
}

using Family = EchoSocket::Family;

int openPingSocket(Family family) {
  return family == Family::Ipv6 ? socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMPV6)
                                : socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
}

int openRawSocket(Family family) {
  return family == Family::Ipv6 ? socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6)
                                : socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
}

int addressFamily(Family family) { return family == Family::Ipv6 ? AF_INET6 : AF_INET; }

// The raw socket opened at start-up, before the capabilities went, else one opened now (a process
// that kept its privileges).
int takeRawSocket(Family family) {
  int descriptor = EchoSocketReserve::instance().take(addressFamily(family));
  return descriptor >= 0 ? descriptor : openRawSocket(family);
}

ULONG sendFailureStatus(int errorNumber, Family family) {
  switch (errorNumber) {
  case ENETUNREACH:
    // IPv6 says so in its own words: a host without an IPv6 route is the common case.
    return family == Family::Ipv6 ? IP_DEST_NO_ROUTE : IP_DEST_NET_UNREACHABLE;
  case ENETDOWN:
    return IP_DEST_NET_UNREACHABLE;
  case EHOSTUNREACH:
    return IP_DEST_HOST_UNREACHABLE;
  case EACCES:
  case EPERM:
  case EINVAL:
    return IP_BAD_DESTINATION;
  case ENOBUFS:
  case ENOMEM:
  case EAGAIN:
    // The system's shortage, not the destination's: a full device queue (ENOBUFS), no memory, or
    // the socket's send buffer full of requests the queue still holds (EAGAIN).
    return IP_NO_RESOURCES;
  case EMSGSIZE:
    return IP_BAD_REQ;
  default:
    return IP_GENERAL_FAILURE;
  }
}

// Empties the error queue of a socket with IP_RECVERR: the errors in it are of no use here, and
// while it holds any a poll of the socket never waits.
void discardQueuedErrors(int descriptor) {
  unsigned char data[64];
  alignas(cmsghdr) unsigned char control[256];
  for (;;) {
    iovec part{data, sizeof data};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (recvmsg(descriptor, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0 && errno != EINTR) {
      return;
    }
  }
}

// A reply counts while its round trip in whole milliseconds is within the time-out.
long long deadlineAfter(long long sentMonotonic, DWORD timeout) {
  return sentMonotonic + (static_cast<long long>(timeout) + 1) * nanosecondsPerMillisecond;
}

// A ping socket's identifier is the port it is bound to. The kernel would hand out ports in turn,
// so a few random ones are asked for first; port is the address's port field.
bool bindToRandomPort(int descriptor, sockaddr* local, socklen_t size, in_port_t& port) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    port = htons(EchoCookie::random16());
    if (port != 0 && bind(descriptor, local, size) == 0) {
      return true;
    }
  }
  port = 0;
  return bind(descriptor, local, size) == 0;
}

std::shared_ptr<EchoSocket> openIpv6() {
  int on = 1;
  int descriptor = openPingSocket(Family::Ipv6);
  if (descriptor >= 0) {
    sockaddr_in6 local{};
    local.sin6_family = AF_INET6;
    socklen_t length = sizeof local;
    if (bindToRandomPort(descriptor, reinterpret_cast<sockaddr*>(&local), sizeof local, local.sin6_port) &&
        getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
        setsockopt(descriptor, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on) == 0) {
      setsockopt(descriptor, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
      return std::make_shared<EchoSocket>(descriptor, EchoSocket::Kind::Ping, local.sin6_port, Family::Ipv6);
    }
    close(descriptor);
  }
  descriptor = takeRawSocket(Family::Ipv6);
  if (descriptor < 0) {
    return nullptr;
  }
  // As for IPv4, only echo replies; the kernel computes and checks ICMPv6 checksums itself.
  icmp6_filter filter{};
  ICMP6_FILTER_SETBLOCKALL(&filter);
  ICMP6_FILTER_SETPASS(echo6Reply, &filter);
  setsockopt(descriptor, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter);
  setsockopt(descriptor, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on);
  setsockopt(descriptor, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  return std::make_shared<EchoSocket>(descriptor, EchoSocket::Kind::Raw, EchoCookie::random16(), Family::Ipv6);
}

} // namespace

EchoAddress EchoAddress::fromIpv4(IPAddr address) {
  EchoAddress result;
  std::memcpy(result.bytes.data(), &address, sizeof address);
  return result;
}

IPAddr EchoAddress::ipv4() const {
  IPAddr address = 0;
  std::memcpy(&address, bytes.data(), sizeof address);
  return address;
}

std::shared_ptr<EchoSocket> EchoSocket::open(Family family) {
  if (family == Family::Ipv6) {
    return openIpv6();
  }
  int descriptor = openPingSocket(Family::Ipv4);
  if (descriptor >= 0) {
    // The kernel gives a ping socket its identifier when it is bound; replies to other
    // identifiers never reach it.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    socklen_t length = sizeof local;
    int on = 1;
    if (bindToRandomPort(descriptor, reinterpret_cast<sockaddr*>(&local), sizeof local, local.sin_port) &&
        getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
        setsockopt(descriptor, IPPROTO_IP, IP_RECVTTL, &on, sizeof on) == 0) {
      setsockopt(descriptor, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
      return std::make_shared<EchoSocket>(descriptor, Kind::Ping, local.sin_port);
    }
    close(descriptor);
  }
  descriptor = takeRawSocket(Family::Ipv4);
  if (descriptor < 0) {
    return nullptr;
  }
  // A raw socket sees every ICMP message of the host, on loopback its own requests too: let only
  // echo replies through.
  icmp_filter filter{~(1U << echoReply)};
  setsockopt(descriptor, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
  int on = 1;
  // Without it the kernel hides a send that a full device queue refused (ENOBUFS) and the request
  // would count as unanswered; the errors it queues besides are discarded as they come.
  setsockopt(descriptor, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
  setsockopt(descriptor, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  return std::make_shared<EchoSocket>(descriptor, Kind::Raw, EchoCookie::random16());
}

bool EchoSocket::canOpen(Family family) {
  int descriptor = openPingSocket(family);
  if (descriptor < 0 && EchoSocketReserve::instance().granted(addressFamily(family))) {
    return true;
  }
  if (descriptor < 0) {
    descriptor = openRawSocket(family);
  }
  if (descriptor < 0) {
    return false;
  }
  close(descriptor);
  return true;
}

EchoSocket::EchoSocket(int descriptor, Kind kind, std::uint16_t identifier, Family family)
    : m_descriptor(descriptor), m_kind(kind), m_family(family), m_identifier(identifier),
      m_nextSequence(EchoCookie::random16()) {}

std::size_t EchoSocket::recordSize() const {
  return m_family == Family::Ipv6 ? sizeof(ICMPV6_ECHO_REPLY) : sizeof(ICMP_ECHO_REPLY);
}

EchoSocket::~EchoSocket() {
  {
    std::lock_guard guard(m_pendingMutex);
    m_stopping = true;
  }
  if (m_receiver.joinable()) {
    wake();
    m_receiver.join();
  }
  if (m_wakeDescriptor >= 0) {
    close(m_wakeDescriptor);
  }
  if (!EchoSocketReserve::instance().giveBack(addressFamily(m_family), m_descriptor)) {
    close(m_descriptor);
  }
}

bool EchoSocket::applyOptions(const IP_OPTION_INFORMATION* options) {
  int timeToLive = options != nullptr && options->Ttl != 0 ? options->Ttl : -1;
  int typeOfService = options != nullptr ? options->Tos : 0;
  bool ipv6 = m_family == Family::Ipv6;
  if (timeToLive != m_timeToLive) {
    if (setsockopt(m_descriptor, ipv6 ? IPPROTO_IPV6 : IPPROTO_IP, ipv6 ? IPV6_UNICAST_HOPS : IP_TTL, &timeToLive,
                   sizeof timeToLive) != 0) {
      return false;
    }
    m_timeToLive = timeToLive;
  }
  if (typeOfService != m_typeOfService) {
    if (setsockopt(m_descriptor, ipv6 ? IPPROTO_IPV6 : IPPROTO_IP, ipv6 ? IPV6_TCLASS : IP_TOS, &typeOfService,
                   sizeof typeOfService) != 0) {
      return false;
    }
    m_typeOfService = typeOfService;
  }
  return true;
}

bool EchoSocket::buildRequest(const void* data, WORD size, const IP_OPTION_INFORMATION* options,
                              std::uint16_t& sequence, ULONG& status) {
  if (size > 0 && data == nullptr) {
    status = IP_BAD_REQ;
    return false;
  }
  if (!applyOptions(options)) {
    status = IP_BAD_OPTION;
    return false;
  }
  sequence = htons(m_nextSequence++);
  m_request.assign(headerSize + EchoCookie::SIZE + size, 0);
  m_request[0] = m_family == Family::Ipv6 ? echo6Request : echoRequest;
  std::memcpy(&m_request[4], &m_identifier, 2);
  std::memcpy(&m_request[6], &sequence, 2);
  EchoCookie::write(&m_request[headerSize], sequence);
  if (size > 0) {
    std::memcpy(&m_request[headerSize + EchoCookie::SIZE], data, size);
  }
  // A ping socket fills in the identifier and checksum itself, and so does the kernel the
  // checksum of every ICMPv6 message, over its pseudo-header.
  if (m_kind == Kind::Raw && m_family == Family::Ipv4) {
    std::uint16_t sum = EchoCookie::checksum(m_request.data(), m_request.size());
    std::memcpy(&m_request[2], &sum, 2);
  }
  return true;
}

bool EchoSocket::transmit(const EchoAddress& destination, ULONG& status) {
  sockaddr_in target{};
  sockaddr_in6 target6{};
  const sockaddr* to = reinterpret_cast<const sockaddr*>(&target);
  socklen_t length = sizeof target;
  if (m_family == Family::Ipv6) {
    if (!destination.ipv6) {
      status = IP_BAD_DESTINATION;
      return false;
    }
    target6.sin6_family = AF_INET6;
    std::memcpy(&target6.sin6_addr, destination.bytes.data(), 16);
    target6.sin6_scope_id = destination.scope;
    to = reinterpret_cast<const sockaddr*>(&target6);
    length = sizeof target6;
  } else {
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = destination.ipv4();
  }
  // Never waits for room in the send buffer: a queue that holds the requests would hold the send
  // without a bound, with m_sendMutex held.
  ssize_t sent;
  do {
    sent = sendto(m_descriptor, m_request.data(), m_request.size(), MSG_DONTWAIT, to, length);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    status = sendFailureStatus(errno, m_family);
    return false;
  }
  return true;
}

int EchoSocket::receive(std::vector<unsigned char>& buffer, Received& packet) {
  sockaddr_in6 source{}; // room for either family's address
  alignas(cmsghdr) unsigned char control[128];
  iovec part{buffer.data(), buffer.size()};
  msghdr message{};
  message.msg_name = &source;
  message.msg_namelen = sizeof source;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  // A failure here is mostly a pending socket error (an ICMP error message): reported once and cleared.
  ssize_t received = recvmsg(m_descriptor, &message, MSG_DONTWAIT);
  if (received < 0) {
    bool nothingQueued = errno == EAGAIN || errno == EWOULDBLOCK;
    if (m_kind == Kind::Raw && m_family == Family::Ipv4) {
      discardQueuedErrors(m_descriptor);
    }
    return nothingQueued ? -1 : 0;
  }
  const unsigned char* bytes = buffer.data();
  std::size_t length = static_cast<std::size_t>(received);
  packet.timeToLive = 0;
  packet.stamp = 0;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
    if ((header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_TTL) ||
        (header->cmsg_level == IPPROTO_IPV6 && header->cmsg_type == IPV6_HOPLIMIT)) {
      std::memcpy(&packet.timeToLive, CMSG_DATA(header), sizeof packet.timeToLive);
    } else if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SO_TIMESTAMPNS) {
      timespec stamp{};
      std::memcpy(&stamp, CMSG_DATA(header), sizeof stamp);
      packet.stamp = static_cast<long long>(stamp.tv_sec) * 1000000000LL + stamp.tv_nsec;
    }
  }
  if (m_family == Family::Ipv6) {
    // Neither kind of ICMPv6 socket hands over the IPv6 header.
    if (length < headerSize || bytes[0] != echo6Reply || bytes[1] != 0) {
      return 0;
    }
    packet.source.ipv6 = true;
    std::memcpy(packet.source.bytes.data(), &source.sin6_addr, 16);
    packet.source.scope = source.sin6_scope_id;
    std::memcpy(&packet.identifier, &bytes[4], 2);
    std::memcpy(&packet.sequence, &bytes[6], 2);
    return takeData(bytes, length, packet);
  }
  if (m_kind == Kind::Raw) {
    if (length < 20) {
      return 0;
    }
    std::size_t ipHeader = static_cast<std::size_t>(bytes[0] & 0x0F) * 4;
    if (ipHeader < 20 || length < ipHeader) {
      return 0;
    }
    packet.timeToLive = bytes[8];
    bytes += ipHeader;
    length -= ipHeader;
    // The kernel gives a raw socket ICMP before it checks the checksum: a reply that fails it
    // was damaged or forged.
    if (length < headerSize || EchoCookie::checksum(bytes, length) != 0) {
      return 0;
    }
  }
  if (length < headerSize || bytes[0] != echoReply || bytes[1] != 0) {
    return 0;
  }
  packet.source = EchoAddress::fromIpv4(reinterpret_cast<const sockaddr_in*>(&source)->sin_addr.s_addr);
  std::memcpy(&packet.identifier, &bytes[4], 2);
  std::memcpy(&packet.sequence, &bytes[6], 2);
  return takeData(bytes, length, packet);
}

int EchoSocket::takeData(const unsigned char* message, std::size_t length, Received& packet) {
  // Only a reply that carries back this process's cookie and its own sequence is an answer; the
  // caller's data follows the prefix.
  if (!EchoCookie::matches(message + headerSize, length - headerSize, packet.sequence)) {
    return 0;
  }
  packet.data = message + headerSize + EchoCookie::SIZE;
  packet.dataSize = length - headerSize - EchoCookie::SIZE;
  return 1;
}

void EchoSocket::storeTimeout(void* reply) const {
  if (m_family == Family::Ipv6) {
    ICMPV6_ECHO_REPLY record{};
    record.Status = IP_REQ_TIMED_OUT;
    std::memcpy(reply, &record, sizeof record);
    return;
  }
  ICMP_ECHO_REPLY record{};
  record.Status = IP_REQ_TIMED_OUT;
  std::memcpy(reply, &record, sizeof record);
}

void EchoSocket::storeReply(const Received& packet, long long sentStamp, long long arrivedMonotonic,
                            long long sentMonotonic, void* reply, DWORD replySize) const {
  // The kernel's stamp says when the reply arrived, however late this process got to read it;
  // without one, the time of reading stands in.
  long long roundTrip = packet.stamp != 0 ? packet.stamp - sentStamp : arrivedMonotonic - sentMonotonic;
  roundTrip = std::max(roundTrip, 0LL);
  if (m_family == Family::Ipv6) {
    std::size_t copied = std::min(packet.dataSize, static_cast<std::size_t>(replySize) - sizeof(ICMPV6_ECHO_REPLY));
    ICMPV6_ECHO_REPLY record{};
    std::memcpy(record.Address.sin6_addr, packet.source.bytes.data(), 16);
    record.Address.sin6_scope_id = packet.source.scope;
    record.Status = IP_SUCCESS;
    record.RoundTripTime = static_cast<unsigned int>(roundTrip / nanosecondsPerMillisecond);
    auto* bytes = static_cast<unsigned char*>(reply);
    std::memcpy(bytes, &record, sizeof record);
    if (copied > 0) {
      std::memcpy(bytes + sizeof record, packet.data, copied);
    }
    return;
  }
  std::size_t room = replySize - sizeof(ICMP_ECHO_REPLY);
  std::size_t copied = std::min(packet.dataSize, room);
  auto* bytes = static_cast<unsigned char*>(reply);
  ICMP_ECHO_REPLY record{};
  record.Address = packet.source.ipv4();
  record.Status = IP_SUCCESS;
  record.RoundTripTime = static_cast<ULONG>(roundTrip / nanosecondsPerMillisecond);
  record.Reserved = static_cast<USHORT>(roundTrip % nanosecondsPerMillisecond / 1000);
  record.DataSize = static_cast<USHORT>(copied);
  record.Data = copied > 0 ? bytes + sizeof record : nullptr;
  record.Options.Ttl = static_cast<UCHAR>(packet.timeToLive);
  std::memcpy(bytes, &record, sizeof record);
  if (copied > 0) {
    std::memcpy(bytes + sizeof record, packet.data, copied);
  }
}

DWORD EchoSocket::sendEcho(const EchoAddress& destination, const void* data, WORD size,
                           const IP_OPTION_INFORMATION* options, void* reply, DWORD replySize, DWORD timeout,
                           ULONG& status) {
  if (reply == nullptr || replySize < recordSize()) {
    status = IP_BUF_TOO_SMALL;
    return 0;
  }
  std::unique_lock sending(m_sendMutex);
  bool receiverRunning;
  {
    std::lock_guard guard(m_pendingMutex);
    receiverRunning = m_receiver.joinable();
  }
  if (receiverRunning) {
    sending.unlock();
    auto done = std::make_shared<KernelEvent>(false, false);
    if (!sendEchoAsync(destination, data, size, options, reply, replySize, timeout, done, status, true)) {
      return 0;
    }
    SyncObject* objects[] = {done.get()};
    SyncObject::waitForAny(objects, INFINITE);
    status = m_family == Family::Ipv6 ? static_cast<const ICMPV6_ECHO_REPLY*>(reply)->Status
                                      : static_cast<const ICMP_ECHO_REPLY*>(reply)->Status;
    return status == IP_SUCCESS ? 1 : 0;
  }

  std::uint16_t sequence = 0;
  if (!buildRequest(data, size, options, sequence, status)) {
    return 0;
  }
  if (m_received.empty()) {
    m_received.resize(65536); // on the first echo: a socket that never sends touches none of it
  }
  long long started = nowNanoseconds(CLOCK_MONOTONIC);
  long long sentStamp = nowNanoseconds(CLOCK_REALTIME);
  if (!transmit(destination, status)) {
    return 0;
  }
  long long deadline = deadlineAfter(started, timeout);
  // The calling thread's socket interrupt ends the wait at once, as it ends its socket waits.
  const int interrupt = SocketInterrupt::descriptor();
  for (;;) {
    // Past the deadline, one more look without waiting at what came in before it.
    long long remaining = std::max(deadline - nowNanoseconds(CLOCK_MONOTONIC), 0LL);
    pollfd entries[2] = {{m_descriptor, POLLIN, 0}, {interrupt, POLLIN, 0}};
    timespec wait{static_cast<time_t>(remaining / 1000000000LL), static_cast<long>(remaining % 1000000000LL)};
    int ready = ppoll(entries, interrupt >= 0 ? 2 : 1, &wait, nullptr);
    if (ready < 0 && errno != EINTR) {
      status = IP_GENERAL_FAILURE;
      return 0;
    }
    if (ready > 0 && interrupt >= 0 && entries[1].revents != 0) {
      status = IP_REQ_TIMED_OUT;
      return 0;
    }
    if (ready <= 0) {
      if (remaining == 0) {
        status = IP_REQ_TIMED_OUT;
        return 0;
      }
      continue; // time-out or signal: the deadline decides
    }
    Received packet{};
    bool isReply = receive(m_received, packet) == 1;
    long long arrived = arrivalOf(packet.stamp);
    if (arrived >= deadline) {
      status = IP_REQ_TIMED_OUT;
      return 0;
    }
    // Only the reply to this very request counts: a late reply to an earlier echo, or one to
    // another socket's, is passed over and the wait goes on.
    if (!isReply || packet.identifier != m_identifier || packet.sequence != sequence || packet.source != destination) {
      continue;
    }
    storeReply(packet, sentStamp, arrived, started, reply, replySize);
    status = IP_SUCCESS;
    return 1;
  }
}

bool EchoSocket::sendEchoAsync(const EchoAddress& destination, const void* data, WORD size,
                               const IP_OPTION_INFORMATION* options, void* reply, DWORD replySize, DWORD timeout,
                               std::shared_ptr<KernelEvent> done, ULONG& status, bool synchronous) {
  if (reply == nullptr || replySize < recordSize()) {
    status = IP_BUF_TOO_SMALL;
    return false;
  }
  std::lock_guard sending(m_sendMutex);
  {
    std::lock_guard guard(m_pendingMutex);
    if (!m_receiver.joinable()) {
      m_wakeDescriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      if (m_wakeDescriptor < 0) {
        status = IP_NO_RESOURCES;
        return false;
      }
      m_receiver = std::thread([this] { receiveLoop(); });
    }
  }
  std::uint16_t sequence = 0;
  if (!buildRequest(data, size, options, sequence, status)) {
    return false;
  }
  // The request is entered before it is sent, so that its reply cannot come back unmatched.
  {
    std::lock_guard guard(m_pendingMutex);
    Pending entry{};
    entry.sequence = sequence;
    entry.destination = destination;
    entry.sentMonotonic = nowNanoseconds(CLOCK_MONOTONIC);
    entry.sentStamp = nowNanoseconds(CLOCK_REALTIME);
    entry.deadline = deadlineAfter(entry.sentMonotonic, timeout);
    entry.reply = reply;
    entry.replySize = replySize;
    entry.done = done;
    entry.synchronous = synchronous;
    m_pending.push_back(std::move(entry));
  }
  // The receiver is woken (for the new deadline) only once the request is out: woken first, it
  // could run ahead of the send on a busy core, and that wait would count in the round trip. A
  // reply coming back before then wakes it all the same.
  if (transmit(destination, status)) {
    wake();
    return true;
  }
  std::lock_guard guard(m_pendingMutex);
  auto found = std::find_if(m_pending.begin(), m_pending.end(), [&](const Pending& pending) {
    return pending.sequence == sequence && pending.reply == reply;
  });
  if (found != m_pending.end()) {
    m_pending.erase(found);
  }
  return false;
}

void EchoSocket::cancelAll() {
  std::lock_guard guard(m_pendingMutex);
  for (const Pending& entry : m_pending) {
    if (entry.synchronous) {
      storeTimeout(entry.reply);
      entry.done->set();
    }
  }
  m_pending.clear();
}

void EchoSocket::wake() {
  std::uint64_t one = 1;
  if (m_wakeDescriptor >= 0) {
    ssize_t written = write(m_wakeDescriptor, &one, sizeof one);
    (void)written; // a full counter already wakes the receiver
  }
}

void EchoSocket::receiveLoop() {
  std::vector<unsigned char> buffer(65536);
  for (;;) {
    // The replies queued first: one that came before its deadline is in time, read late or not.
    takeReplies(buffer);
    long long earliest = LLONG_MAX;
    {
      std::lock_guard guard(m_pendingMutex);
      if (m_stopping) {
        return;
      }
      long long now = nowNanoseconds(CLOCK_MONOTONIC);
      for (auto entry = m_pending.begin(); entry != m_pending.end();) {
        if (entry->deadline <= now) {
          storeTimeout(entry->reply);
          entry->done->set();
          entry = m_pending.erase(entry);
        } else {
          earliest = std::min(earliest, entry->deadline);
          ++entry;
        }
      }
    }
    pollfd entries[2] = {{m_descriptor, POLLIN, 0}, {m_wakeDescriptor, POLLIN, 0}};
    timespec wait{};
    timespec* limit = nullptr;
    if (earliest != LLONG_MAX) {
      long long remaining = std::max(earliest - nowNanoseconds(CLOCK_MONOTONIC), 0LL);
      wait = {static_cast<time_t>(remaining / 1000000000LL), static_cast<long>(remaining % 1000000000LL)};
      limit = &wait;
    }
    int ready = ppoll(entries, 2, limit, nullptr);
    if (ready <= 0) {
      continue;
    }
    if (entries[1].revents != 0) {
      std::uint64_t count = 0;
      ssize_t got = read(m_wakeDescriptor, &count, sizeof count);
      (void)got;
    }
  }
}

void EchoSocket::takeReplies(std::vector<unsigned char>& buffer) {
  for (;;) {
    Received packet{};
    int got = receive(buffer, packet);
    if (got < 0) {
      return;
    }
    if (got == 0 || packet.identifier != m_identifier) {
      continue;
    }
    long long arrived = arrivalOf(packet.stamp);
    std::lock_guard guard(m_pendingMutex);
    auto found = std::find_if(m_pending.begin(), m_pending.end(), [&](const Pending& pending) {
      return pending.sequence == packet.sequence && pending.destination == packet.source;
    });
    if (found == m_pending.end()) {
      continue; // late, or another process's
    }
    if (arrived >= found->deadline) {
      storeTimeout(found->reply);
    } else {
      storeReply(packet, found->sentStamp, arrived, found->sentMonotonic, found->reply, found->replySize);
    }
    found->done->set();
    m_pending.erase(found);
  }
}

} // namespace platform
