/*
 * Builds and checks the prefix that ties an echo reply to this process, and computes the ICMP
 * checksum. write() and matches() share one cookie, drawn on first use and constant afterwards, so
 * a reply can be matched at any later time.
 */
#include "platform/icmp/EchoCookie.h"

#include <arpa/inet.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {

namespace {

constexpr std::size_t COOKIE_SIZE = EchoCookie::SIZE - 2;

// Loops until the buffer is full, since getrandom may be interrupted or return fewer bytes than
// asked.
void randomBytes(unsigned char* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t got = getrandom(bytes, count, 0);
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      // No random source at all (a kernel without getrandom): the clock is still no process id.
      auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
      for (std::size_t index = 0; index < count; ++index) {
        bytes[index] = static_cast<unsigned char>(now >> (8 * (index % 8)));
      }
      return;
    }
    bytes += got;
    count -= static_cast<std::size_t>(got);
  }
}

// Initialisation of a local static is thread-safe, so concurrent first callers get the same bytes.
const std::array<unsigned char, COOKIE_SIZE>& cookie() {
  static const std::array<unsigned char, COOKIE_SIZE> drawn = [] {
    std::array<unsigned char, COOKIE_SIZE> bytes{};
    randomBytes(bytes.data(), bytes.size());
    return bytes;
  }();
  return drawn;
}

} // namespace

void EchoCookie::write(unsigned char* at, std::uint16_t sequence) {
  std::memcpy(at, cookie().data(), COOKIE_SIZE);
  std::memcpy(at + COOKIE_SIZE, &sequence, 2);
}

bool EchoCookie::matches(const unsigned char* data, std::size_t size, std::uint16_t sequence) {
  // The size test comes first so that a short reply is never read past its end.
  return size >= SIZE && std::memcmp(data, cookie().data(), COOKIE_SIZE) == 0 &&
         std::memcmp(data + COOKIE_SIZE, &sequence, 2) == 0;
}

std::uint16_t EchoCookie::checksum(const unsigned char* bytes, std::size_t length) {
  std::uint32_t sum = 0;
  for (std::size_t index = 0; index + 1 < length; index += 2) {
    sum += static_cast<std::uint32_t>(bytes[index] << 8 | bytes[index + 1]);
  }
  if (length % 2 != 0) {
    // An odd last byte counts as the high half of a word whose low half is zero.
    sum += static_cast<std::uint32_t>(bytes[length - 1] << 8);
  }
  // Folds carries back in until 16 bits remain: FF FF 00 02 sums to 0x10001, folds to 0x0002 and
  // gives 0xFFFD.
  while (sum >> 16 != 0) {
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return htons(static_cast<std::uint16_t>(~sum));
}

std::uint16_t EchoCookie::random16() {
  unsigned char bytes[2];
  randomBytes(bytes, sizeof bytes);
  return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

} // namespace platform
