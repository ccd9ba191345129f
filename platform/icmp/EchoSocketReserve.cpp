/*
 * Lends out raw ICMP sockets from fixed slots, one set per address family, so that a returned
 * socket is reused and not closed. openEarly fills a family's slots from the first one on, take
 * marks a filled slot as taken, and giveBack cleans the socket before it clears that mark. One
 * mutex guards the slots of both families. A family other than AF_INET and AF_INET6 has no slots,
 * and callers get -1 or false for it.
 */
#include "platform/icmp/EchoSocketReserve.h"

#include <cerrno>
#include <cstdint>

#include <linux/icmp.h>
#include <linux/icmpv6.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr unsigned icmpEchoReply = 0;
constexpr unsigned icmp6EchoReply = 129;

int protocolOf(int family) { return family == AF_INET6 ? IPPROTO_ICMPV6 : IPPROTO_ICMP; }

bool pingSocketAllowed(int family) {
  int descriptor = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, protocolOf(family));
  if (descriptor < 0) {
    return false;
  }
  close(descriptor);
  return true;
}

// A raw socket sees every ICMP message of the host: only echo replies get through.
void filterEchoReplies(int family, int descriptor) {
  if (family == AF_INET) {
    // Here too a set bit blocks: ~(1U << 0) is 0xFFFFFFFE, which leaves type 0 alone open.
    icmp_filter filter{~(1U << icmpEchoReply)};
    setsockopt(descriptor, SOL_RAW, ICMP_FILTER, &filter, sizeof filter);
    return;
  }
  // ICMPV6_FILTER: a set bit blocks that type.
  icmp6_filter filter{};
  for (std::uint32_t& word : filter.data) {
    word = ~0U;
  }
  // 129 >> 5 is 4 and 129 & 31 is 1, so bit 1 of the fifth word is cleared.
  filter.data[icmp6EchoReply >> 5] &= ~(1U << (icmp6EchoReply & 31));
  setsockopt(descriptor, IPPROTO_ICMPV6, ICMPV6_FILTER, &filter, sizeof filter);
}

} // namespace

EchoSocketReserve& EchoSocketReserve::instance() {
  static EchoSocketReserve reserve;
  return reserve;
}

EchoSocketReserve::Slots* EchoSocketReserve::slotsOf(int family) {
  switch (family) {
  case AF_INET:
    return &m_inet;
  case AF_INET6:
    return &m_inet6;
  default:
    return nullptr;
  }
}

void EchoSocketReserve::openEarly() {
  std::lock_guard guard(m_mutex);
  for (int family : {AF_INET, AF_INET6}) {
    Slots& slots = *slotsOf(family);
    // A filled first slot means the family is done: opening again would overwrite descriptors
    // still in use.
    if (slots[0].descriptor >= 0 || pingSocketAllowed(family)) {
      continue;
    }
    for (Slot& slot : slots) {
      int descriptor = socket(family, SOCK_RAW | SOCK_CLOEXEC, protocolOf(family));
      if (descriptor < 0) {
        break; // no privilege, or no such family here
      }
      filterEchoReplies(family, descriptor);
      slot.descriptor = descriptor;
    }
  }
}

int EchoSocketReserve::take(int family) {
  std::lock_guard guard(m_mutex);
  Slots* slots = slotsOf(family);
  if (slots == nullptr) {
    return -1;
  }
  for (Slot& slot : *slots) {
    if (slot.descriptor >= 0 && !slot.taken) {
      slot.taken = true;
      return slot.descriptor;
    }
  }
  return -1;
}

bool EchoSocketReserve::giveBack(int family, int descriptor) {
  Slot* found = nullptr;
  {
    std::lock_guard guard(m_mutex);
    Slots* slots = slotsOf(family);
    for (std::size_t index = 0; slots != nullptr && descriptor >= 0 && index < slots->size(); ++index) {
      if ((*slots)[index].descriptor == descriptor && (*slots)[index].taken) {
        found = &(*slots)[index];
      }
    }
  }
  if (found == nullptr) {
    return false;
  }
  unsigned char drained[1];
  // One byte of buffer is enough, since each recv discards the rest of its datagram. An empty
  // datagram gives 0 and the loop goes on; it ends when nothing is queued. The slot is still
  // marked as taken, so take cannot hand the socket out meanwhile, though the lock is free.
  while (recv(descriptor, drained, sizeof drained, MSG_DONTWAIT | MSG_TRUNC) >= 0 || errno == EINTR) {
  }
  // For the time to live and the hop limit, -1 means the system's default.
  int systemDefault = -1;
  int noService = 0;
  if (family == AF_INET) {
    setsockopt(descriptor, IPPROTO_IP, IP_TTL, &systemDefault, sizeof systemDefault);
    setsockopt(descriptor, IPPROTO_IP, IP_TOS, &noService, sizeof noService);
  } else {
    setsockopt(descriptor, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &systemDefault, sizeof systemDefault);
    setsockopt(descriptor, IPPROTO_IPV6, IPV6_TCLASS, &noService, sizeof noService);
  }
  std::lock_guard guard(m_mutex);
  found->taken = false;
  return true;
}

bool EchoSocketReserve::granted(int family) {
  std::lock_guard guard(m_mutex);
  Slots* slots = slotsOf(family);
  // Slots are filled in order, so the first one answers for the family.
  return slots != nullptr && (*slots)[0].descriptor >= 0;
}

} // namespace platform
