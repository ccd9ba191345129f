#include "platform/winsock/HostResolver.h"

#include "platform/winsock/SocketInterrupt.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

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
  case EAI_SYSTEM:
    // The process's own shortage is told apart from a name that cannot be had.
    return errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM ? LookupResult::OutOfMemory
                                                                                     : LookupResult::NoRecovery;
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

// getaddrinfo with NSS modules and the DNS resolver: far less than the default 8 MiB, with room.
constexpr std::size_t LOOKUP_STACK_SIZE = 256 * 1024;

// One lookup, shared by the caller and the thread that runs it; whichever lets go last frees it,
// and the list with it unless the caller took it.
struct Lookup {
  std::string name;
  addrinfo hints{};
  int error = EAI_FAIL;
  int systemError = 0;
  addrinfo* list = nullptr;
  int done = -1; // an eventfd, readable once the result is stored
  std::atomic<int> holders{2};

  ~Lookup() {
    if (list != nullptr) {
      freeaddrinfo(list);
    }
    if (done >= 0) {
      close(done);
    }
  }
  void release() {
    if (holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      delete this;
    }
  }
};

void* runLookup(void* argument) {
  auto* lookup = static_cast<Lookup*>(argument);
  lookup->error = getaddrinfo(lookup->name.c_str(), nullptr, &lookup->hints, &lookup->list);
  lookup->systemError = errno;
  std::uint64_t one = 1;
  [[maybe_unused]] ssize_t written = write(lookup->done, &one, sizeof one);
  lookup->release();
  return nullptr;
}

long long nowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// getaddrinfo, bounded as the header says. The list, when there is one, is the caller's to free.
LookupResult boundedLookup(const char* name, const addrinfo& hints, addrinfo*& found) {
  found = nullptr;
  if (SocketInterrupt::signalled()) {
    return LookupResult::Interrupted;
  }
  if ((hints.ai_flags & AI_NUMERICHOST) != 0) {
    // A literal asks no name service: nothing to wait for.
    return resultOf(getaddrinfo(name, nullptr, &hints, &found));
  }
  auto* lookup = new Lookup;
  lookup->name = name;
  lookup->hints = hints;
  lookup->done = eventfd(0, EFD_CLOEXEC);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, LOOKUP_STACK_SIZE);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const bool started = lookup->done >= 0 && pthread_create(&thread, &attributes, runLookup, lookup) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    // No thread (or no descriptor) to be had: the lookup runs here, without a bound.
    delete lookup;
    return resultOf(getaddrinfo(name, nullptr, &hints, &found));
  }
  const int interrupt = SocketInterrupt::descriptor();
  const long long deadline = nowMilliseconds() + HostResolver::LOOKUP_TIMEOUT;
  LookupResult outcome = LookupResult::TimedOut;
  for (;;) {
    long long remaining = deadline - nowMilliseconds();
    if (remaining <= 0) {
      break;
    }
    pollfd entries[2] = {{lookup->done, POLLIN, 0}, {interrupt, POLLIN, 0}};
    int ready = poll(entries, interrupt >= 0 ? 2 : 1, static_cast<int>(remaining));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    // The interrupt wins when both are ready: the caller is going away.
    if (ready > 0 && interrupt >= 0 && entries[1].revents != 0) {
      outcome = LookupResult::Interrupted;
      break;
    }
    if (ready > 0 && entries[0].revents != 0) {
      // The eventfd's write came after the thread stored the result; reading it orders the two.
      std::uint64_t count = 0;
      [[maybe_unused]] ssize_t got = read(lookup->done, &count, sizeof count);
      errno = lookup->systemError;
      outcome = resultOf(lookup->error);
      found = lookup->list;
      lookup->list = nullptr;
      break;
    }
    if (ready < 0) {
      outcome = LookupResult::NoRecovery;
      break;
    }
  }
  lookup->release();
  return outcome;
}

} // namespace

LookupResult HostResolver::resolve(const char* name, std::string& canonicalName,
                                   std::vector<std::uint32_t>& addresses) {
  // The lookup of every family narrowed to IPv4, with the canonical name.
  std::vector<ResolvedAddress> resolved;
  LookupResult result = resolveAll(name, Families::Ipv4, false, true, canonicalName, resolved);
  addresses.clear();
  for (const ResolvedAddress& address : resolved) {
    std::uint32_t value = 0;
    std::memcpy(&value, address.bytes.data(), sizeof value);
    addresses.push_back(value);
  }
  return result;
}

LookupResult HostResolver::resolveAll(const char* name, Families families, bool numericOnly, bool wantCanonicalName,
                                      std::string& canonicalName, std::vector<ResolvedAddress>& addresses) {
  addresses.clear();
  canonicalName.clear();
  addrinfo hints{};
  hints.ai_family = families == Families::Ipv4 ? AF_INET : families == Families::Ipv6 ? AF_INET6 : AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // No AI_ADDRCONFIG: in a namespace with only the loopback interface it would refuse every name.
  // The order of the families is the system's own (RFC 6724).
  hints.ai_flags = (numericOnly ? AI_NUMERICHOST : 0) | (wantCanonicalName ? AI_CANONNAME : 0);
  addrinfo* found = nullptr;
  LookupResult result = boundedLookup(name, hints, found);
  std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(found, &freeaddrinfo);
  if (result != LookupResult::Found) {
    return result;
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
