#include "platform/icmp/EchoSocket.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <arpa/inet.h>
#include <linux/icmp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::size_t headerSize = 8;
constexpr unsigned char echoReply = 0;
constexpr unsigned char echoRequest = 8;

long long nowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

std::uint16_t checksum(const unsigned char* bytes, std::size_t length) {
  std::uint32_t sum = 0;
  for (std::size_t index = 0; index + 1 < length; index += 2) {
    sum += static_cast<std::uint32_t>(bytes[index] << 8 | bytes[index + 1]);
  }
  if (length % 2 != 0) {
    sum += static_cast<std::uint32_t>(bytes[length - 1] << 8);
  }
  while (sum >> 16 != 0) {
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return htons(static_cast<std::uint16_t>(~sum));
}

int openPingSocket() { return socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP); }

int openRawSocket() { return socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP); }

ULONG sendFailureStatus(int errorNumber) {
  switch (errorNumber) {
  case ENETUNREACH:
  case ENETDOWN: return IP_DEST_NET_UNREACHABLE;
  case EHOSTUNREACH: return IP_DEST_HOST_UNREACHABLE;
  case EACCES:
  case EPERM:
  case EINVAL: return IP_BAD_DESTINATION;
  case ENOBUFS:
  case ENOMEM: return IP_NO_RESOURCES;
  case EMSGSIZE: return IP_BAD_REQ;
  default: return IP_GENERAL_FAILURE;
  }
}

} // namespace

std::shared_ptr<EchoSocket> EchoSocket::open() {
  int descriptor = openPingSocket();
  if (descriptor >= 0) {
    // The kernel gives a ping socket its identifier when it is bound; replies to other
    // identifiers never reach it.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    socklen_t length = sizeof local;
    int on = 1;
    if (bind(descriptor, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
        getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
        setsockopt(descriptor, IPPROTO_IP, IP_RECVTTL, &on, sizeof on) == 0) {
      return std::make_shared<EchoSocket>(descriptor, Kind::Ping, local.sin_port);
    }
    close(descriptor);
  }
  descriptor = openRawSocket();
  if (descriptor < 0) {
    return nullptr;
  }
  // A raw socket sees every ICMP message of the host, on loopback its own requests too: let only
  // echo replies through.
  icmp_filter filter{~(1U << echoReply)};
  setsockopt(descriptor, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
  static std::atomic<unsigned> opened{0};
  auto identifier = static_cast<std::uint16_t>(getpid() * 31U + opened.fetch_add(1));
  return std::make_shared<EchoSocket>(descriptor, Kind::Raw, htons(identifier));
}

bool EchoSocket::canOpen() {
  int descriptor = openPingSocket();
  if (descriptor < 0) {
    descriptor = openRawSocket();
  }
  if (descriptor < 0) {
    return false;
  }
  close(descriptor);
  return true;
}

EchoSocket::EchoSocket(int descriptor, Kind kind, std::uint16_t identifier)
    : m_descriptor(descriptor), m_kind(kind), m_identifier(identifier), m_received(65536) {}

EchoSocket::~EchoSocket() { close(m_descriptor); }

bool EchoSocket::applyOptions(const IP_OPTION_INFORMATION* options) {
  int timeToLive = options != nullptr && options->Ttl != 0 ? options->Ttl : -1;
  int typeOfService = options != nullptr ? options->Tos : 0;
  if (timeToLive != m_timeToLive) {
    if (setsockopt(m_descriptor, IPPROTO_IP, IP_TTL, &timeToLive, sizeof timeToLive) != 0) {
      return false;
    }
    m_timeToLive = timeToLive;
  }
  if (typeOfService != m_typeOfService) {
    if (setsockopt(m_descriptor, IPPROTO_IP, IP_TOS, &typeOfService, sizeof typeOfService) != 0) {
      return false;
    }
    m_typeOfService = typeOfService;
  }
  return true;
}

DWORD EchoSocket::sendEcho(IPAddr destination, const void* data, WORD size, const IP_OPTION_INFORMATION* options,
                           void* reply, DWORD replySize, DWORD timeout, ULONG& status) {
  std::lock_guard guard(m_mutex);
  if (reply == nullptr || replySize < sizeof(ICMP_ECHO_REPLY)) {
    status = IP_BUF_TOO_SMALL;
    return 0;
  }
  if (size > 0 && data == nullptr) {
    status = IP_BAD_REQ;
    return 0;
  }
  if (!applyOptions(options)) {
    status = IP_BAD_OPTION;
    return 0;
  }

  std::uint16_t sequence = htons(m_nextSequence++);
  m_request.assign(headerSize + size, 0);
  m_request[0] = echoRequest;
  std::memcpy(&m_request[4], &m_identifier, 2);
  std::memcpy(&m_request[6], &sequence, 2);
  if (size > 0) {
    std::memcpy(&m_request[headerSize], data, size);
  }
  // A ping socket fills in the identifier and checksum itself.
  if (m_kind == Kind::Raw) {
    std::uint16_t sum = checksum(m_request.data(), m_request.size());
    std::memcpy(&m_request[2], &sum, 2);
  }

  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = destination;
  long long started = nowNanoseconds();
  // A reply counts while its round trip in whole milliseconds is within the time-out.
  long long deadline = started + (static_cast<long long>(timeout) + 1) * 1000000LL;
  ssize_t sent;
  do {
    sent = sendto(m_descriptor, m_request.data(), m_request.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                  sizeof target);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) {
    status = sendFailureStatus(errno);
    return 0;
  }

  for (;;) {
    long long remaining = deadline - nowNanoseconds();
    if (remaining <= 0) {
      status = IP_REQ_TIMED_OUT;
      return 0;
    }
    pollfd entry{m_descriptor, POLLIN, 0};
    timespec wait{static_cast<time_t>(remaining / 1000000000LL), static_cast<long>(remaining % 1000000000LL)};
    int ready = ppoll(&entry, 1, &wait, nullptr);
    if (ready < 0 && errno != EINTR) {
      status = IP_GENERAL_FAILURE;
      return 0;
    }
    if (ready <= 0) {
      continue; // time-out or signal: the deadline decides
    }

    sockaddr_in source{};
    alignas(cmsghdr) unsigned char control[64];
    iovec part{m_received.data(), m_received.size()};
    msghdr message{};
    message.msg_name = &source;
    message.msg_namelen = sizeof source;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t received = recvmsg(m_descriptor, &message, MSG_DONTWAIT);
    long long arrived = nowNanoseconds();
    if (arrived >= deadline) {
      status = IP_REQ_TIMED_OUT;
      return 0;
    }
    if (received < 0) {
      continue; // a pending socket error (an ICMP error message) is reported once and cleared
    }

    const unsigned char* packet = m_received.data();
    std::size_t length = static_cast<std::size_t>(received);
    int replyTimeToLive = 0;
    if (m_kind == Kind::Raw) {
      if (length < 20) {
        continue;
      }
      std::size_t ipHeader = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
      if (ipHeader < 20 || length < ipHeader) {
        continue;
      }
      replyTimeToLive = packet[8];
      packet += ipHeader;
      length -= ipHeader;
    } else {
      for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_TTL) {
          std::memcpy(&replyTimeToLive, CMSG_DATA(header), sizeof replyTimeToLive);
        }
      }
    }
    // Only the reply to this very request counts: a late reply to an earlier echo, or one to
    // another socket's, is passed over and the wait goes on.
    if (length < headerSize || packet[0] != echoReply || packet[1] != 0 ||
        std::memcmp(&packet[4], &m_identifier, 2) != 0 || std::memcmp(&packet[6], &sequence, 2) != 0 ||
        source.sin_addr.s_addr != destination) {
      continue;
    }

    std::size_t dataSize = length - headerSize;
    std::size_t room = replySize - sizeof(ICMP_ECHO_REPLY);
    std::size_t copied = dataSize < room ? dataSize : room;
    auto* bytes = static_cast<unsigned char*>(reply);
    ICMP_ECHO_REPLY record{};
    record.Address = source.sin_addr.s_addr;
    record.Status = IP_SUCCESS;
    record.RoundTripTime = static_cast<ULONG>((arrived - started) / 1000000LL);
    record.DataSize = static_cast<USHORT>(copied);
    record.Data = copied > 0 ? bytes + sizeof record : nullptr;
    record.Options.Ttl = static_cast<UCHAR>(replyTimeToLive);
    std::memcpy(bytes, &record, sizeof record);
    if (copied > 0) {
      std::memcpy(bytes + sizeof record, packet + headerSize, copied);
    }
    status = IP_SUCCESS;
    return 1;
  }
}

} // namespace platform
