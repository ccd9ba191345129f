#include "net/ResolveHost.h"

#include "lang/InterruptedIOException.h"
#include "lang/WsaIOException.h"
#include "platform/api/Winsock.h"

#include <cstring>
#include <memory>
#include <string>

namespace tamsa {

namespace {

[[noreturn]] void notFound() {
  WSASetLastError(WSAEINVAL);
  throw new WsaIOException();
}

// A lookup that failed: cut short by the socket interrupt, the program's own shortage, or else a
// name that cannot be had.
[[noreturn]] void lookupFailed(int error) {
  if (error == WSAEINTR) {
    throw new InterruptedIOException("interrupted");
  }
  if (error == WSA_NOT_ENOUGH_MEMORY || error == WSAENOBUFS) {
    // The program's own shortage, not the name's: the caller must not read it as unknown.
    WSASetLastError(WSAENOBUFS);
    throw new WsaIOException();
  }
  notFound();
}

// The addresses getaddrinfo gives, in its order; false when it gives none, with error set.
bool lookUp(const char* name, int family, int flags, std::vector<HostAddress>& addresses, int& error) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* found = nullptr;
  error = getaddrinfo(name, nullptr, &hints, &found);
  if (error != 0) {
    return false;
  }
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, &freeaddrinfo);
  for (const addrinfo* entry = list.get(); entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET6) {
      const auto* address = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
      addresses.push_back(HostAddress::ipv6(address->sin6_addr.s6_addr, address->sin6_scope_id));
    } else {
      const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
      addresses.push_back(HostAddress::ipv4(static_cast<int>(address->sin_addr.s_addr)));
    }
  }
  if (addresses.empty()) {
    error = WSAHOST_NOT_FOUND;
    return false;
  }
  return true;
}

} // namespace

int resolveHost(const char* name) {
  ULONG address = inet_addr(name);
  if (address != INADDR_NONE) {
    return static_cast<int>(address);
  }
  hostent* entry = gethostbyname(name);
  if (entry != nullptr && entry->h_addr_list[0] != nullptr) {
    ULONG first;
    std::memcpy(&first, entry->h_addr_list[0], sizeof first);
    return static_cast<int>(first);
  }
  lookupFailed(WSAGetLastError());
}

std::vector<HostAddress> resolveAddresses(const char* name, AddressFamilies families) {
  bool ipv4 = families != AddressFamilies::IPV6;
  bool ipv6 = families != AddressFamilies::IPV4;
  std::vector<HostAddress> addresses;
  ULONG dotted = inet_addr(name);
  if (dotted != INADDR_NONE) {
    if (!ipv4) {
      notFound();
    }
    addresses.push_back(HostAddress::ipv4(static_cast<int>(dotted)));
    return addresses;
  }
  std::string text = name;
  bool bracketed = text.size() > 2 && text.front() == '[' && text.back() == ']';
  if (bracketed) {
    text = text.substr(1, text.size() - 2);
  }
  // A literal never reaches the name service, and a bracketed text must be one.
  int error = 0;
  if (lookUp(text.c_str(), AF_INET6, AI_NUMERICHOST, addresses, error)) {
    if (!ipv6) {
      notFound();
    }
    return addresses;
  }
  if (bracketed) {
    notFound();
  }
  int family = ipv4 && ipv6 ? AF_UNSPEC : ipv4 ? AF_INET : AF_INET6;
  if (!lookUp(name, family, 0, addresses, error)) {
    lookupFailed(error);
  }
  return addresses;
}

} // namespace tamsa
