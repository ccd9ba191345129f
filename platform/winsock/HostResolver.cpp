#include "platform/winsock/HostResolver.h"

#include <algorithm>
#include <memory>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform {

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
  switch (result) {
  case 0:
    break;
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

} // namespace platform
