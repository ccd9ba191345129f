// The Windows Sockets functions over BSD sockets. A SOCKET is the system's descriptor.

#include "platform/api/Kernel.h"
#include "platform/api/Winsock.h"

#include "platform/winsock/BsdSocket.h"
#include "platform/winsock/HostResolver.h"
#include "platform/winsock/SocketInterrupt.h"

#include <climits>
#include <new>
#include <type_traits>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex startMutex;
// Startups not yet matched by a cleanup, guarded by startMutex; socket, gethostbyname and
// getaddrinfo refuse to work while it is 0.
int startCount = 0;

bool started() {
  std::lock_guard guard(startMutex);
  return startCount > 0;
}

int failWith(int error) {
  WSASetLastError(error);
  return SOCKET_ERROR;
}

// A SOCKET the system could have handed out; anything else is not a socket.
bool toDescriptor(SOCKET s, int& descriptor) {
  // The upper bound keeps the cast to int from changing the value. Whether the number names an
  // open socket is left to the call that uses it.
  if (s == INVALID_SOCKET || s > static_cast<SOCKET>(INT_MAX)) {
    WSASetLastError(WSAENOTSOCK);
    return false;
  }
  descriptor = static_cast<int>(s);
  return true;
}

// recv and send take the same arguments and refuse the same ones; false, with the error set, when
// the call cannot go ahead.
bool toTransfer(SOCKET s, const char* buffer, int length, int flags, int& descriptor) {
  if (!toDescriptor(s, descriptor)) {
    return false;
  }
  // A null buffer passes with length 0. The sign must be tested here, because the callers cast
  // length to std::size_t, where -1 would become a huge count.
  if (length < 0 || (buffer == nullptr && length > 0)) {
    WSASetLastError(WSAEFAULT);
    return false;
  }
  // BsdSocket::receive and send have no parameter for flags, so a flag is refused rather than
  // dropped without a word.
  if (flags != 0) {
    WSASetLastError(WSAEOPNOTSUPP);
    return false;
  }
  return true;
}

// The result of gethostbyname, one per thread, valid until that thread's next call.
struct ThreadHostEntry {
  // Points into the members below, so a change to any of them can leave the caller's hostent
  // dangling.
  hostent entry{};
  std::string name;
  std::vector<std::uint32_t> addresses;
  std::vector<char*> addressPointers;
  // An empty list, ended by its null: aliases are not looked up.
  char* aliases[1] = {nullptr};
};

thread_local ThreadHostEntry threadHostEntry;

// One entry of a getaddrinfo result with its address and name in the same block, so that
// freeaddrinfo frees each entry in one step. The addrinfo comes first: the list links those.
struct AddressInfoEntry {
  addrinfo info;
  sockaddr_in ipv4;
  sockaddr_in6 ipv6;
  // Owned by the entry and set on the first one of a list at most; null on the others, which
  // delete[] accepts.
  char* canonicalName;
};
// A standard-layout struct has the same address as its first member; the cast in freeaddrinfo from
// an addrinfo back to its entry rests on this.
static_assert(std::is_standard_layout_v<AddressInfoEntry>);

// For getaddrinfo, which returns the error number itself instead of SOCKET_ERROR and leaves the
// same number as the last error.
int failLookup(int error) {
  WSASetLastError(error);
  return error;
}

// The error numbers of getaddrinfo. gethostbyname has its own mapping, which differs in two
// places: there NoData gives WSANO_DATA and OutOfMemory gives WSAENOBUFS. A new LookupResult needs
// a case in both.
int lookupError(platform::LookupResult result) {
  switch (result) {
  case platform::LookupResult::Found:
    return 0;
  case platform::LookupResult::NotFound:
  case platform::LookupResult::NoData:
    return WSAHOST_NOT_FOUND;
  case platform::LookupResult::TryAgain:
    return WSATRY_AGAIN;
  case platform::LookupResult::OutOfMemory:
    return WSA_NOT_ENOUGH_MEMORY;
  case platform::LookupResult::NoRecovery:
    break;
  case platform::LookupResult::TimedOut:
    return WSATRY_AGAIN;
  case platform::LookupResult::Interrupted:
    return WSAEINTR;
  }
  return WSANO_RECOVERY;
}

// The shift is done in int and the cast cuts off what rises above 16 bits: 0x1234 gives 0x123412,
// then 0x3412. The swap is unconditional, so it presumes a little-endian host.
USHORT swap16(USHORT value) { return static_cast<USHORT>((value << 8) | (value >> 8)); }

ULONG swap32(ULONG value) { return __builtin_bswap32(value); }

} // namespace

int WSAStartup(WORD versionRequested, LPWSADATA data) {
  // The major version is the low byte: 0x0101 asks for 1.1, 0x0202 for 2.2.
  BYTE major = LOBYTE(versionRequested);
  if (data == nullptr) {
    WSASetLastError(WSAEFAULT);
    return WSAEFAULT;
  }
  if (major == 0) {
    WSASetLastError(WSAVERNOTSUPPORTED);
    return WSAVERNOTSUPPORTED;
  }
  std::memset(data, 0, sizeof *data);
  // A major version of 1 or 2 is given back as asked (0x0101 stays 0x0101); a higher one, such as
  // 0x0003, is answered with 2.2.
  data->wVersion = major > 2 ? WORD{0x0202} : versionRequested;
  data->wHighVersion = 0x0202;
  std::strcpy(data->szDescription, "Windows Sockets over BSD sockets");
  std::strcpy(data->szSystemStatus, "Running");
  data->iMaxSockets = 0;
  data->iMaxUdpDg = 0;
  // Counted only after the checks, so a refused startup needs no cleanup.
  std::lock_guard guard(startMutex);
  ++startCount;
  return 0;
}

int WSACleanup() {
  std::lock_guard guard(startMutex);
  // An unmatched cleanup fails here instead of taking the count below 0, which would make a later
  // startup appear not to have happened.
  if (startCount == 0) {
    return failWith(WSANOTINITIALISED);
  }
  --startCount;
  return 0;
}

// Socket errors share the thread's last-error value with the rest of the API, so the caller must
// read one before another call replaces it.
int WSAGetLastError() { return static_cast<int>(GetLastError()); }

void WSASetLastError(int error) { SetLastError(static_cast<DWORD>(error)); }

SOCKET socket(int af, int type, int protocol) {
  if (!started()) {
    WSASetLastError(WSANOTINITIALISED);
    return INVALID_SOCKET;
  }
  int error = 0;
  int descriptor = platform::BsdSocket::open(af, type, protocol, error);
  if (descriptor < 0) {
    WSASetLastError(error);
    return INVALID_SOCKET;
  }
  return static_cast<SOCKET>(descriptor);
}

int connect(SOCKET s, const sockaddr* name, int nameLength) {
  int descriptor = 0;
  if (!toDescriptor(s, descriptor)) {
    return SOCKET_ERROR;
  }
  // The IPv4 size is the least that either family needs, so the family can be read after this
  // check; an IPv6 address then has to pass its own, larger size.
  if (name == nullptr || nameLength < static_cast<int>(sizeof(sockaddr_in))) {
    return failWith(WSAEFAULT);
  }
  int error = 0;
  if (name->sa_family == AF_INET6) {
    if (nameLength < static_cast<int>(sizeof(sockaddr_in6))) {
      return failWith(WSAEFAULT);
    }
    sockaddr_in6 address{};
    // Copied because the caller's buffer need not be aligned for a sockaddr_in6. Port and address
    // go on as they lie there, in network order, without a swap.
    std::memcpy(&address, name, sizeof address);
    if (!platform::BsdSocket::connect6(descriptor, address.sin6_addr.s6_addr, address.sin6_port, address.sin6_flowinfo,
                                       address.sin6_scope_id, error)) {
      return failWith(error);
    }
    return 0;
  }
  sockaddr_in address{};
  std::memcpy(&address, name, sizeof address);
  if (address.sin_family != AF_INET) {
    return failWith(WSAEAFNOSUPPORT);
  }
  if (!platform::BsdSocket::connect(descriptor, address.sin_addr.s_addr, address.sin_port, error)) {
    return failWith(error);
  }
  return 0;
}

int recv(SOCKET s, char* buffer, int length, int flags) {
  int descriptor = 0;
  if (!toTransfer(s, buffer, length, flags, descriptor)) {
    return SOCKET_ERROR;
  }
  int error = 0;
  long received = platform::BsdSocket::receive(descriptor, buffer, static_cast<std::size_t>(length), error);
  // The narrowing loses nothing: no more than length bytes are transferred, and length was an int.
  // On a stream, 0 for a non-empty buffer means that the peer has ended its side.
  return received < 0 ? failWith(error) : static_cast<int>(received);
}

int send(SOCKET s, const char* buffer, int length, int flags) {
  int descriptor = 0;
  if (!toTransfer(s, buffer, length, flags, descriptor)) {
    return SOCKET_ERROR;
  }
  int error = 0;
  long sent = platform::BsdSocket::send(descriptor, buffer, static_cast<std::size_t>(length), error);
  return sent < 0 ? failWith(error) : static_cast<int>(sent);
}

int shutdown(SOCKET s, int how) {
  int descriptor = 0;
  if (!toDescriptor(s, descriptor)) {
    return SOCKET_ERROR;
  }
  int error = 0;
  return platform::BsdSocket::shutdown(descriptor, how, error) ? 0 : failWith(error);
}

// The SOCKET is the descriptor itself, so once it is closed the system may give the same number to
// the next one opened; the caller must not use it again.
int closesocket(SOCKET s) {
  int descriptor = 0;
  if (!toDescriptor(s, descriptor)) {
    return SOCKET_ERROR;
  }
  int error = 0;
  return platform::BsdSocket::close(descriptor, error) ? 0 : failWith(error);
}

// Picks the option first and looks at the value afterwards, so an unknown option gives
// WSAENOPROTOOPT even when the value is null.
int setsockopt(SOCKET s, int level, int name, const char* value, int valueLength) {
  int descriptor = 0;
  if (!toDescriptor(s, descriptor)) {
    return SOCKET_ERROR;
  }
  platform::SocketOption option{};
  if (level == SOL_SOCKET) {
    switch (name) {
    case SO_SNDBUF:
      option = platform::SocketOption::SendBuffer;
      break;
    case SO_RCVBUF:
      option = platform::SocketOption::ReceiveBuffer;
      break;
    case SO_SNDTIMEO:
      option = platform::SocketOption::SendTimeout;
      break;
    case SO_RCVTIMEO:
      option = platform::SocketOption::ReceiveTimeout;
      break;
    case SO_REUSEADDR:
      option = platform::SocketOption::ReuseAddress;
      break;
    case SO_KEEPALIVE:
      option = platform::SocketOption::KeepAlive;
      break;
    default:
      return failWith(WSAENOPROTOOPT);
    }
  } else if (level == IPPROTO_TCP && name == TCP_NODELAY) {
    option = platform::SocketOption::NoDelay;
  } else {
    // An unknown name at the TCP level is told apart from a level that is not handled at all.
    return failWith(level == IPPROTO_TCP ? WSAENOPROTOOPT : WSAEINVAL);
  }
  if (value == nullptr || valueLength < 4) {
    return failWith(WSAEFAULT);
  }
  // Every option here is a 4-byte integer; the time-outs are DWORD milliseconds.
  std::int32_t number = 0;
  // memcpy because value is a char pointer with no promise of alignment; bytes after the fourth
  // are ignored.
  std::memcpy(&number, value, sizeof number);
  int error = 0;
  return platform::BsdSocket::setOption(descriptor, option, number, error) ? 0 : failWith(error);
}

// Works on the calling thread's interrupt alone. A null handle skips the lookup and leaves object
// empty, which clears the interrupt; a handle that is not an event gives ERROR_INVALID_HANDLE, and
// an event without a descriptor to poll gives ERROR_INVALID_PARAMETER.
BOOL PlatformSetSocketInterrupt(HANDLE event) {
  std::shared_ptr<platform::KernelEvent> object;
  if (event != nullptr) {
    object = platform::HandleTable::instance().findAs<platform::KernelEvent>(event);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  if (!platform::SocketInterrupt::set(std::move(object))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

USHORT htons(USHORT host) { return swap16(host); }

USHORT ntohs(USHORT network) { return swap16(network); }

ULONG htonl(ULONG host) { return swap32(host); }

ULONG ntohl(ULONG network) { return swap32(network); }

ULONG inet_addr(const char* text) {
  std::uint32_t address = 0;
  return platform::BsdSocket::parseAddress(text, address) ? address : INADDR_NONE;
}

hostent* gethostbyname(const char* name) {
  if (!started()) {
    WSASetLastError(WSANOTINITIALISED);
    return nullptr;
  }
  if (name == nullptr) {
    WSASetLastError(WSAEFAULT);
    return nullptr;
  }
  // resolve clears the name and the addresses before it looks anything up, so even a failed lookup
  // ends the life of the thread's previous result.
  ThreadHostEntry& result = threadHostEntry;
  switch (platform::HostResolver::resolve(name, result.name, result.addresses)) {
  case platform::LookupResult::Found:
    break;
  case platform::LookupResult::NotFound:
    WSASetLastError(WSAHOST_NOT_FOUND);
    return nullptr;
  case platform::LookupResult::TryAgain:
    WSASetLastError(WSATRY_AGAIN);
    return nullptr;
  case platform::LookupResult::NoData:
    WSASetLastError(WSANO_DATA);
    return nullptr;
  case platform::LookupResult::OutOfMemory:
    WSASetLastError(WSAENOBUFS);
    return nullptr;
  case platform::LookupResult::NoRecovery:
    WSASetLastError(WSANO_RECOVERY);
    return nullptr;
  case platform::LookupResult::TimedOut:
    WSASetLastError(WSATRY_AGAIN);
    return nullptr;
  case platform::LookupResult::Interrupted:
    WSASetLastError(WSAEINTR);
    return nullptr;
  }
  // The pointers are taken only now that the address vector is complete, since its growth could
  // move the elements. Two addresses give three pointers, the last one null.
  result.addressPointers.clear();
  for (std::uint32_t& address : result.addresses) {
    result.addressPointers.push_back(reinterpret_cast<char*>(&address));
  }
  result.addressPointers.push_back(nullptr);
  result.entry.h_name = result.name.data();
  result.entry.h_aliases = result.aliases;
  result.entry.h_addrtype = AF_INET;
  result.entry.h_length = 4;
  result.entry.h_addr_list = result.addressPointers.data();
  return &result.entry;
}

int getaddrinfo(const char* nodename, const char* servname, const addrinfo* hints, addrinfo** result) {
  if (result == nullptr) {
    return failLookup(WSAEFAULT);
  }
  *result = nullptr;
  if (!started()) {
    return failLookup(WSANOTINITIALISED);
  }
  if (nodename == nullptr) {
    return failLookup(WSAHOST_NOT_FOUND);
  }
  // Null hints stand for both families, no flags, and a socket type and protocol of 0.
  int family = hints != nullptr ? hints->ai_family : AF_UNSPEC;
  int flags = hints != nullptr ? hints->ai_flags : 0;
  if (family != AF_UNSPEC && family != AF_INET && family != AF_INET6) {
    return failLookup(WSAEAFNOSUPPORT);
  }
  // AI_PASSIVE is let through but has no effect: it matters only without a node name, and that
  // case has been refused above.
  if ((flags & ~(AI_PASSIVE | AI_CANONNAME | AI_NUMERICHOST)) != 0) {
    return failLookup(WSAEINVAL);
  }
  long port = 0;
  if (servname != nullptr) {
    const char* digit = servname;
    // Stops as soon as the value passes 65535, so a long run of digits cannot overflow:
    // "70000000000" ends at 70000 with digits left over.
    for (; *digit >= '0' && *digit <= '9' && port <= 65535; ++digit) {
      port = port * 10 + (*digit - '0');
    }
    // Refuses the empty text, anything but digits (a service name such as "http" too) and numbers
    // above 65535; "0080" is port 80.
    if (digit == servname || *digit != '\0' || port > 65535) {
      return failLookup(WSATYPE_NOT_FOUND);
    }
  }
  using Families = platform::HostResolver::Families;
  Families families = family == AF_INET ? Families::Ipv4 : family == AF_INET6 ? Families::Ipv6 : Families::Both;
  std::string canonicalName;
  std::vector<platform::ResolvedAddress> addresses;
  int error = lookupError(platform::HostResolver::resolveAll(nodename, families, (flags & AI_NUMERICHOST) != 0,
                                                             (flags & AI_CANONNAME) != 0, canonicalName, addresses));
  if (error != 0) {
    return failLookup(error);
  }
  addrinfo* first = nullptr;
  // Points at the place for the next entry's address: first to begin with, then the ai_next of the
  // last entry, which keeps the resolver's order.
  addrinfo** link = &first;
  for (const platform::ResolvedAddress& address : addresses) {
    // The braces zero the whole entry. Its null ai_next and canonicalName let freeaddrinfo take
    // the list at any stage of its building.
    auto* entry = new (std::nothrow) AddressInfoEntry{};
    if (entry == nullptr) {
      freeaddrinfo(first);
      return failLookup(WSA_NOT_ENOUGH_MEMORY);
    }
    // Each address gets one entry with the caller's type and protocol copied, not one entry per
    // socket type.
    entry->info.ai_socktype = hints != nullptr ? hints->ai_socktype : 0;
    entry->info.ai_protocol = hints != nullptr ? hints->ai_protocol : 0;
    if (address.ipv6) {
      entry->ipv6.sin6_family = AF_INET6;
      entry->ipv6.sin6_port = htons(static_cast<USHORT>(port));
      std::memcpy(entry->ipv6.sin6_addr.s6_addr, address.bytes.data(), 16);
      entry->ipv6.sin6_scope_id = address.scope;
      entry->info.ai_family = AF_INET6;
      entry->info.ai_addrlen = sizeof entry->ipv6;
      entry->info.ai_addr = reinterpret_cast<sockaddr*>(&entry->ipv6);
    } else {
      entry->ipv4.sin_family = AF_INET;
      entry->ipv4.sin_port = htons(static_cast<USHORT>(port));
      std::memcpy(&entry->ipv4.sin_addr.s_addr, address.bytes.data(), 4);
      entry->info.ai_family = AF_INET;
      entry->info.ai_addrlen = sizeof entry->ipv4;
      entry->info.ai_addr = reinterpret_cast<sockaddr*>(&entry->ipv4);
    }
    *link = &entry->info;
    link = &entry->info.ai_next;
    // The name goes on the first entry only. That entry is already linked, so the failure path
    // below frees it with the list.
    if (first == &entry->info && (flags & AI_CANONNAME) != 0) {
      entry->canonicalName = new (std::nothrow) char[canonicalName.size() + 1];
      if (entry->canonicalName == nullptr) {
        freeaddrinfo(first);
        return failLookup(WSA_NOT_ENOUGH_MEMORY);
      }
      std::memcpy(entry->canonicalName, canonicalName.c_str(), canonicalName.size() + 1);
      entry->info.ai_canonname = entry->canonicalName;
    }
  }
  *result = first;
  return 0;
}

// Takes only lists made by getaddrinfo above, as each node is cast back to the AddressInfoEntry
// around it. The next pointer is read before the delete that would destroy it.
void freeaddrinfo(addrinfo* list) {
  while (list != nullptr) {
    auto* entry = reinterpret_cast<AddressInfoEntry*>(list);
    list = list->ai_next;
    delete[] entry->canonicalName;
    delete entry;
  }
}
