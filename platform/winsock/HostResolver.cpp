#include "platform/winsock/HostResolver.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform {

namespace {

LookupResult resultOf(int error) {
  switch (error) {
  case 0:
    return LookupResult::Found;
  case EAI_NONAME:
    return LookupResult::NotFound;
  case EAI_AGAIN:
    return LookupResult::TryAgain;
  case EAI_MEMORY:
    return LookupResult::OutOfMemory;
#ifdef EAI_NODATA
  case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
  case EAI_ADDRFAMILY:
#endif
    return LookupResult::NoData;
  default:
    return LookupResult::NoRecovery;
  }
}

} // namespace

LookupResult HostResolver::resolve(const char* name, std::string& canonicalName,
                                   std::vector<std::uint32_t>& addresses) {
  addresses.clear();
  canonicalName.clear();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  // No AI_ADDRCONFIG: in a namespace with only the loopback interface it would refuse every name.
  hints.ai_flags = AI_CANONNAME;
  addrinfo* found = nullptr;
  int result = getaddrinfo(name, nullptr, &hints, &found);
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, &freeaddrinfo);
  if (result != 0) {
    return resultOf(result);
  }
  for (addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in)) {
      continue;
    }
    std::uint32_t address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
    if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) {
      addresses.push_back(address);
    }
  }
  if (addresses.empty()) {
    return LookupResult::NoData;
  }
  canonicalName = list->ai_canonname != nullptr ? list->ai_canonname : name;
  return LookupResult::Found;
}

LookupResult HostResolver::resolveAll(const char* name, Families families, bool numericOnly, bool wantCanonicalName,
                                      std::string& canonicalName, std::vector<ResolvedAddress>& addresses) {
  addresses.clear();
  canonicalName.clear();
  addrinfo hints{};
  hints.ai_family = families == Families::Ipv4 ? AF_INET : families == Families::Ipv6 ? AF_INET6 : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // No AI_ADDRCONFIG, as above: the order of the families is the system's own (RFC 6724).
  hints.ai_flags = (numericOnly ? AI_NUMERICHOST : 0) | (wantCanonicalName ? AI_CANONNAME : 0);
  addrinfo* found = nullptr;
  int result = getaddrinfo(name, nullptr, &hints, &found);
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, &freeaddrinfo);
  if (result != 0) {
    return resultOf(result);
  }
  for (addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
    ResolvedAddress address;
    if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in)) {
      const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
      std::memcpy(address.bytes.data(), &ipv4->sin_addr, 4);
    } else if (entry->ai_family == AF_INET6 && entry->ai_addrlen >= sizeof(sockaddr_in6)) {
      const auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
      address.ipv6 = true;
      std::memcpy(address.bytes.data(), &ipv6->sin6_addr, 16);
      address.scope = ipv6->sin6_scope_id;
    } else {
      continue;
    }
    bool seen = std::any_of(addresses.begin(), addresses.end(), [&](const ResolvedAddress& other) {
      return other.ipv6 == address.ipv6 && other.bytes == address.bytes && other.scope == address.scope;
    });
    if (!seen) {
      addresses.push_back(address);
    }
  }
  if (addresses.empty()) {
    return LookupResult::NoData;
  }
  if (wantCanonicalName) {
    canonicalName = list->ai_canonname != nullptr ? list->ai_canonname : name;
  }
  return LookupResult::Found;
}

} // namespace platform
