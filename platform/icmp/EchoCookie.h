#pragma once
// What tells the answer to this process's own echo request from a reply that anyone on the path
// could forge: every request carries, ahead of the caller's data, a cookie drawn at random once
// per process and the request's sequence number, and only a reply that echoes both back is the
// answer. On a raw socket the kernel hands over ICMP before checking it, so the reply's checksum
// is checked here too. Identifiers and first sequence numbers are drawn at random as well, so
// that none can be guessed from the process id. The prefix is the platform's wire detail: callers
// give their data and see it come back, and never see the prefix. The same prefix serves ICMPv6
// echo, whose checksum the kernel checks itself. Any thread may call every member.

#include <cstddef>
#include <cstdint>

namespace platform {

class EchoCookie {
public:
  // The bytes the prefix takes at the start of an echo's data: the cookie, then the sequence.
  static constexpr std::size_t SIZE = 10;

  // Writes the prefix for the sequence (as it stands in the packet) at `at`.
  static void write(unsigned char* at, std::uint16_t sequence);
  // Whether an echo reply's data (after the ICMP header) starts with this process's prefix for
  // the sequence it carries in its header.
  static bool matches(const unsigned char* data, std::size_t size, std::uint16_t sequence);
  // The Internet checksum (RFC 1071) of bytes, as it stands in the packet; 0 over a message whose
  // checksum field is right.
  static std::uint16_t checksum(const unsigned char* bytes, std::size_t length);
  // 16 bits from the system's random source.
  static std::uint16_t random16();
};

} // namespace platform
