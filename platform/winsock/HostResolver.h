#pragma once
// Thread-safe IPv4 name lookup over getaddrinfo, behind gethostbyname.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class LookupResult { Found, NotFound, TryAgain, NoRecovery, NoData, OutOfMemory };

class HostResolver {
public:
  // The canonical name and the addresses (network order, in the resolver's order, no duplicates).
  static LookupResult resolve(const char* name, std::string& canonicalName, std::vector<std::uint32_t>& addresses);
};

} // namespace platform
