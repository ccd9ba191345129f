// The Windows Sockets functions over BSD sockets. A SOCKET is the system's descriptor.

#include "platform/api/Kernel.h"
#include "platform/api/Winsock.h"

#include "platform/winsock/BsdSocket.h"
#include "platform/winsock/HostResolver.h"

#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex startMutex;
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
  if (length < 0 || (buffer == nullptr && length > 0)) {
    WSASetLastError(WSAEFAULT);
    return false;
  }
  if (flags != 0) {
    WSASetLastError(WSAEOPNOTSUPP);
    return false;
  }
  return true;
}

// The result of gethostbyname, one per thread, valid until that thread's next call.
struct ThreadHostEntry {
  hostent entry{};
  std::string name;
  std::vector<std::uint32_t> addresses;
  std::vector<char*> addressPointers;
  char* aliases[1] = {nullptr};
};

thread_local ThreadHostEntry threadHostEntry;

USHORT swap16(USHORT value) { return static_cast<USHORT>((value << 8) | (value >> 8)); }

ULONG swap32(ULONG value) { return __builtin_bswap32(value); }

} // namespace

int WSAStartup(WORD versionRequested, LPWSADATA data) {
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
  data->wVersion = major > 2 ? WORD{0x0202} : versionRequested;
  data->wHighVersion = 0x0202;
  std::strcpy(data->szDescription, "Windows Sockets over BSD sockets");
  std::strcpy(data->szSystemStatus, "Running");
  data->iMaxSockets = 0;
  data->iMaxUdpDg = 0;
  std::lock_guard guard(startMutex);
  ++startCount;
  return 0;
}

int WSACleanup() {
  std::lock_guard guard(startMutex);
  if (startCount == 0) {
    return failWith(WSANOTINITIALISED);
  }
  --startCount;
  return 0;
}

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
  if (name == nullptr || nameLength < static_cast<int>(sizeof(sockaddr_in))) {
    return failWith(WSAEFAULT);
  }
  sockaddr_in address{};
  std::memcpy(&address, name, sizeof address);
  if (address.sin_family != AF_INET) {
    return failWith(WSAEAFNOSUPPORT);
  }
  int error = 0;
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

int closesocket(SOCKET s) {
  int descriptor = 0;
  if (!toDescriptor(s, descriptor)) {
    return SOCKET_ERROR;
  }
  int error = 0;
  return platform::BsdSocket::close(descriptor, error) ? 0 : failWith(error);
}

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
    return failWith(level == IPPROTO_TCP ? WSAENOPROTOOPT : WSAEINVAL);
  }
  if (value == nullptr || valueLength < 4) {
    return failWith(WSAEFAULT);
  }
  // Every option here is a 4-byte integer; the time-outs are DWORD milliseconds.
  std::int32_t number = 0;
  std::memcpy(&number, value, sizeof number);
  int error = 0;
  return platform::BsdSocket::setOption(descriptor, option, number, error) ? 0 : failWith(error);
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
  }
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
