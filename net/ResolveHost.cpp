#include "net/ResolveHost.h"

#include "lang/WsaIOException.h"
#include "platform/api/Winsock.h"

#include <cstring>

namespace tamsa {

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
  WSASetLastError(WSAEINVAL);
  throw new WsaIOException();
}

} // namespace tamsa
