// The functions of the ICMP.DLL module, and the module's record for LoadLibraryA.

#include "platform/api/Icmp.h"
#include "platform/api/Kernel.h"
#include "platform/api/Winsock.h"

#include "platform/icmp/EchoSocket.h"
#include "platform/icmp/IcmpModule.h"
#include "platform/kernel/KernelEvent.h"

#include <array>
#include <cstring>

namespace {

// A handle's echo socket when it is one of the family asked for.
std::shared_ptr<platform::EchoSocket> socketOf(HANDLE icmpHandle, platform::EchoSocket::Family family) {
  // The shared pointer keeps the socket alive for the whole call, even if another thread closes
  // the handle meanwhile.
  std::shared_ptr<platform::EchoSocket> socket =
      platform::HandleTable::instance().findAs<platform::EchoSocket>(icmpHandle);
  // A handle of the other family counts as no handle: an IPv6 one given to IcmpSendEcho ends in
  // ERROR_INVALID_HANDLE.
  return socket != nullptr && socket->family() == family ? socket : nullptr;
}

} // namespace

HANDLE IcmpCreateFile() {
  std::shared_ptr<platform::EchoSocket> socket = platform::EchoSocket::open();
  if (socket == nullptr) {
    // Whatever made the opening fail, the caller sees this one error, and INVALID_HANDLE_VALUE
    // rather than null.
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return platform::HandleTable::instance().add(std::move(socket));
}

BOOL IcmpCloseHandle(HANDLE icmpHandle) {
  platform::HandleTable& table = platform::HandleTable::instance();
  std::shared_ptr<platform::EchoSocket> socket = table.findAs<platform::EchoSocket>(icmpHandle);
  // The handle leaves the table before the requests are cancelled, so no later call can find the
  // socket through it. The local pointer keeps the socket alive for cancelAll.
  if (socket == nullptr || !table.remove(icmpHandle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  socket->cancelAll();
  return TRUE;
}

DWORD IcmpSendEcho(HANDLE icmpHandle, IPAddr destinationAddress, LPVOID requestData, WORD requestSize,
                   PIP_OPTION_INFORMATION requestOptions, LPVOID replyBuffer, DWORD replySize, DWORD timeout) {
  std::shared_ptr<platform::EchoSocket> socket = socketOf(icmpHandle, platform::EchoSocket::Family::Ipv4);
  if (socket == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  ULONG status = IP_SUCCESS;
  DWORD replies = socket->sendEcho(platform::EchoAddress::fromIpv4(destinationAddress), requestData, requestSize,
                                   requestOptions, replyBuffer, replySize, timeout, status);
  // The status reaches the caller only through the last error, and only when there is no reply;
  // with replies the last error is left as it was.
  if (replies == 0) {
    SetLastError(status);
  }
  return replies;
}

DWORD IcmpSendEcho2(HANDLE icmpHandle, HANDLE event, PVOID apcRoutine, PVOID apcContext, IPAddr destinationAddress,
                    LPVOID requestData, WORD requestSize, PIP_OPTION_INFORMATION requestOptions, LPVOID replyBuffer,
                    DWORD replySize, DWORD timeout) {
  // Completion is reported through an event or by returning, not by a callback; a context without
  // a routine is refused as well.
  if (apcRoutine != nullptr || apcContext != nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  // Without an event the call waits for its replies, and the result is that of IcmpSendEcho.
  if (event == nullptr) {
    return IcmpSendEcho(icmpHandle, destinationAddress, requestData, requestSize, requestOptions, replyBuffer,
                        replySize, timeout);
  }
  platform::HandleTable& table = platform::HandleTable::instance();
  std::shared_ptr<platform::EchoSocket> socket = socketOf(icmpHandle, platform::EchoSocket::Family::Ipv4);
  std::shared_ptr<platform::KernelEvent> done = table.findAs<platform::KernelEvent>(event);
  if (socket == nullptr || done == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  ULONG status = IP_SUCCESS;
  // The event's shared pointer is moved into the request, so the caller closing its event handle
  // does not by itself destroy the event.
  if (!socket->sendEchoAsync(platform::EchoAddress::fromIpv4(destinationAddress), requestData, requestSize,
                             requestOptions, replyBuffer, replySize, timeout, std::move(done), status)) {
    SetLastError(status);
    return 0;
  }
  // A request under way also returns 0, like a failed one: the caller tells them apart by
  // ERROR_IO_PENDING in the last error.
  SetLastError(ERROR_IO_PENDING);
  return 0;
}

// Looks at the first record only, so the answer is 1 or 0 and not a count of the records in the
// buffer. A first record with another status than IP_SUCCESS gives 0, with that status as the last
// error.
DWORD IcmpParseReplies(LPVOID replyBuffer, DWORD replySize) {
  if (replyBuffer == nullptr || replySize < sizeof(ICMP_ECHO_REPLY)) {
    SetLastError(IP_BUF_TOO_SMALL);
    return 0;
  }
  const auto* record = static_cast<const ICMP_ECHO_REPLY*>(replyBuffer);
  if (record->Status != IP_SUCCESS) {
    SetLastError(record->Status);
    return 0;
  }
  return 1;
}

HANDLE Icmp6CreateFile() {
  std::shared_ptr<platform::EchoSocket> socket = platform::EchoSocket::open(platform::EchoSocket::Family::Ipv6);
  if (socket == nullptr) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return platform::HandleTable::instance().add(std::move(socket));
}

DWORD Icmp6SendEcho2(HANDLE icmpHandle, HANDLE event, PVOID apcRoutine, PVOID apcContext, sockaddr_in6* sourceAddress,
                     sockaddr_in6* destinationAddress, LPVOID requestData, WORD requestSize,
                     PIP_OPTION_INFORMATION requestOptions, LPVOID replyBuffer, DWORD replySize, DWORD timeout) {
  if (apcRoutine != nullptr || apcContext != nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  static const UCHAR unspecified[16] = {};
  // Only the address is compared, not the family or port: a null pointer or :: passes, while ::1
  // is refused.
  if (sourceAddress != nullptr && std::memcmp(sourceAddress->sin6_addr.s6_addr, unspecified, 16) != 0) {
    // The system picks the source, as it does for a download to the same host.
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  // This comes before the handle check, so a call with both a bad destination and a bad handle
  // reports IP_BAD_DESTINATION.
  if (destinationAddress == nullptr || destinationAddress->sin6_family != AF_INET6) {
    SetLastError(IP_BAD_DESTINATION);
    return 0;
  }
  platform::HandleTable& table = platform::HandleTable::instance();
  std::shared_ptr<platform::EchoSocket> socket = socketOf(icmpHandle, platform::EchoSocket::Family::Ipv6);
  std::shared_ptr<platform::KernelEvent> done = event != nullptr ? table.findAs<platform::KernelEvent>(event) : nullptr;
  // A null event is valid and asks for a waiting call; an event handle that finds no event is an
  // error, and must not turn into a waiting call.
  if (socket == nullptr || (event != nullptr && done == nullptr)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  platform::EchoAddress destination;
  destination.ipv6 = true;
  std::memcpy(destination.bytes.data(), destinationAddress->sin6_addr.s6_addr, 16);
  // A link-local address such as fe80::1 can exist on several interfaces; the scope says which one
  // is meant.
  destination.scope = destinationAddress->sin6_scope_id;
  ULONG status = IP_SUCCESS;
  if (event == nullptr) {
    DWORD replies = socket->sendEcho(destination, requestData, requestSize, requestOptions, replyBuffer, replySize,
                                     timeout, status);
    if (replies == 0) {
      SetLastError(status);
    }
    return replies;
  }
  if (!socket->sendEchoAsync(destination, requestData, requestSize, requestOptions, replyBuffer, replySize, timeout,
                             std::move(done), status)) {
    SetLastError(status);
    return 0;
  }
  // As in IcmpSendEcho2, 0 with ERROR_IO_PENDING means the request has started.
  SetLastError(ERROR_IO_PENDING);
  return 0;
}

// Works as IcmpParseReplies does, but on the IPv6 record, which has its own layout and size; a
// buffer from the IPv4 calls must not be passed here.
DWORD Icmp6ParseReplies(LPVOID replyBuffer, DWORD replySize) {
  if (replyBuffer == nullptr || replySize < sizeof(ICMPV6_ECHO_REPLY)) {
    SetLastError(IP_BUF_TOO_SMALL);
    return 0;
  }
  const auto* record = static_cast<const ICMPV6_ECHO_REPLY*>(replyBuffer);
  if (record->Status != IP_SUCCESS) {
    SetLastError(record->Status);
    return 0;
  }
  return 1;
}

namespace platform {

const BuiltinModule& icmpModule() {
  // Static because the module record holds only a span over this array. The size must match the
  // number of entries: a larger one would leave entries with a null name at the end. The casts
  // drop the signatures, so a caller has to cast an address back to the function's real type
  // before calling it.
  static const std::array<ModuleExport, 8> exports{{
      {"IcmpCreateFile", reinterpret_cast<FARPROC>(&IcmpCreateFile)},
      {"IcmpCloseHandle", reinterpret_cast<FARPROC>(&IcmpCloseHandle)},
      {"IcmpSendEcho", reinterpret_cast<FARPROC>(&IcmpSendEcho)},
      {"IcmpSendEcho2", reinterpret_cast<FARPROC>(&IcmpSendEcho2)},
      {"IcmpParseReplies", reinterpret_cast<FARPROC>(&IcmpParseReplies)},
      {"Icmp6CreateFile", reinterpret_cast<FARPROC>(&Icmp6CreateFile)},
      {"Icmp6SendEcho2", reinterpret_cast<FARPROC>(&Icmp6SendEcho2)},
      {"Icmp6ParseReplies", reinterpret_cast<FARPROC>(&Icmp6ParseReplies)},
  }};
  // The lambda asks canOpen at each call, so the answer is not fixed when the record is built.
  static const BuiltinModule module{"ICMP.DLL", [] { return EchoSocket::canOpen(); }, exports};
  return module;
}

} // namespace platform
