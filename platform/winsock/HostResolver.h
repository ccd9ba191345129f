#pragma once
// Thread-safe name lookup over getaddrinfo: IPv4 alone behind gethostbyname, both families behind
// the platform's getaddrinfo. getaddrinfo has no bound of its own (a name server that never answers
// holds it for the resolver's time-outs and attempts, longer with several servers), so each lookup
// of a name runs on a small thread of its own while the caller waits at most LOOKUP_TIMEOUT
// (TimedOut), and ends at once when the caller's socket interrupt is signalled (Interrupted). A
// lookup given up on finishes on its own thread, which then frees what it used. When no thread can
// be made the lookup runs on the caller's thread, unbounded.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// OutOfMemory also stands for the process's own shortage of descriptors.
enum class LookupResult { Found, NotFound, TryAgain, NoRecovery, NoData, OutOfMemory, TimedOut, Interrupted };

// One address as the system gave it, in plain types.
struct ResolvedAddress {
  bool ipv6 = false;
  std::array<unsigned char, 16> bytes{}; // network order; the first 4 for IPv4
  std::uint32_t scope = 0;               // the zone's interface index (IPv6 only)
};

class HostResolver {
public:
  enum class Families { Both, Ipv4, Ipv6 };

  // Twice the glibc resolver's default wait on one server (5 s; two attempts would be 10 s).
  static constexpr int LOOKUP_TIMEOUT = 10000;

  // The canonical name and the addresses (network order, in the resolver's order, no duplicates).
  static LookupResult resolve(const char* name, std::string& canonicalName, std::vector<std::uint32_t>& addresses);
  // The addresses of the families asked for, in the system's order of preference (RFC 6724 as
  // /etc/gai.conf tunes it), each once. numericOnly takes literals alone (an IPv6 one may carry
  // its zone) and never asks the name service. canonicalName is filled only when asked for.
  static LookupResult resolveAll(const char* name, Families families, bool numericOnly, bool wantCanonicalName,
                                 std::string& canonicalName, std::vector<ResolvedAddress>& addresses);
};

} // namespace platform
