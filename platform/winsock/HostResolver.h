#pragma once
// Thread-safe name lookup over getaddrinfo: IPv4 alone behind gethostbyname, both families behind
// the platform's getaddrinfo.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class LookupResult { Found, NotFound, TryAgain, NoRecovery, NoData, OutOfMemory };

// One address as the system gave it, in plain types.
struct ResolvedAddress {
  bool ipv6 = false;
  std::array<unsigned char, 16> bytes{}; // network order; the first 4 for IPv4
  std::uint32_t scope = 0;               // the zone's interface index (IPv6 only)
};

class HostResolver {
public:
  enum class Families { Both, Ipv4, Ipv6 };

  // The canonical name and the addresses (network order, in the resolver's order, no duplicates).
  static LookupResult resolve(const char* name, std::string& canonicalName, std::vector<std::uint32_t>& addresses);
  // The addresses of the families asked for, in the system's order of preference (RFC 6724 as
  // /etc/gai.conf tunes it), each once. numericOnly takes literals alone (an IPv6 one may carry
  // its zone) and never asks the name service. canonicalName is filled only when asked for.
  static LookupResult resolveAll(const char* name, Families families, bool numericOnly, bool wantCanonicalName,
                                 std::string& canonicalName, std::vector<ResolvedAddress>& addresses);
};

} // namespace platform
