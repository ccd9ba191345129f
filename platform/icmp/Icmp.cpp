// The functions of the ICMP.DLL module, and the module's record for LoadLibraryA.

#include "platform/api/Icmp.h"
#include "platform/api/Kernel.h"

#include "platform/icmp/EchoSocket.h"
#include "platform/icmp/IcmpModule.h"
#include "platform/kernel/KernelEvent.h"

#include <array>

HANDLE IcmpCreateFile() {
  std::shared_ptr<platform::EchoSocket> socket = platform::EchoSocket::open();
  if (socket == nullptr) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return platform::HandleTable::instance().add(std::move(socket));
}

BOOL IcmpCloseHandle(HANDLE icmpHandle) {
  platform::HandleTable& table = platform::HandleTable::instance();
  std::shared_ptr<platform::EchoSocket> socket = table.findAs<platform::EchoSocket>(icmpHandle);
  if (socket == nullptr || !table.remove(icmpHandle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  socket->cancelAll();
  return TRUE;
}

DWORD IcmpSendEcho(HANDLE icmpHandle, IPAddr destinationAddress, LPVOID requestData, WORD requestSize,
                   PIP_OPTION_INFORMATION requestOptions, LPVOID replyBuffer, DWORD replySize, DWORD timeout) {
  std::shared_ptr<platform::EchoSocket> socket =
      platform::HandleTable::instance().findAs<platform::EchoSocket>(icmpHandle);
  if (socket == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  ULONG status = IP_SUCCESS;
  DWORD replies = socket->sendEcho(destinationAddress, requestData, requestSize, requestOptions, replyBuffer, replySize,
                                   timeout, status);
  if (replies == 0) {
    SetLastError(status);
  }
  return replies;
}

DWORD IcmpSendEcho2(HANDLE icmpHandle, HANDLE event, PVOID apcRoutine, PVOID apcContext, IPAddr destinationAddress,
                    LPVOID requestData, WORD requestSize, PIP_OPTION_INFORMATION requestOptions, LPVOID replyBuffer,
                    DWORD replySize, DWORD timeout) {
  if (apcRoutine != nullptr || apcContext != nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
  }
  if (event == nullptr) {
    return IcmpSendEcho(icmpHandle, destinationAddress, requestData, requestSize, requestOptions, replyBuffer,
                        replySize, timeout);
  }
  platform::HandleTable& table = platform::HandleTable::instance();
  std::shared_ptr<platform::EchoSocket> socket = table.findAs<platform::EchoSocket>(icmpHandle);
  std::shared_ptr<platform::KernelEvent> done = table.findAs<platform::KernelEvent>(event);
  if (socket == nullptr || done == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  ULONG status = IP_SUCCESS;
  if (!socket->sendEchoAsync(destinationAddress, requestData, requestSize, requestOptions, replyBuffer, replySize,
                             timeout, std::move(done), status)) {
    SetLastError(status);
    return 0;
  }
  SetLastError(ERROR_IO_PENDING);
  return 0;
}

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

namespace platform {

const BuiltinModule& icmpModule() {
  static const std::array<ModuleExport, 5> exports{{
      {"IcmpCreateFile", reinterpret_cast<FARPROC>(&IcmpCreateFile)},
      {"IcmpCloseHandle", reinterpret_cast<FARPROC>(&IcmpCloseHandle)},
      {"IcmpSendEcho", reinterpret_cast<FARPROC>(&IcmpSendEcho)},
      {"IcmpSendEcho2", reinterpret_cast<FARPROC>(&IcmpSendEcho2)},
      {"IcmpParseReplies", reinterpret_cast<FARPROC>(&IcmpParseReplies)},
  }};
  static const BuiltinModule module{"ICMP.DLL", &EchoSocket::canOpen, exports};
  return module;
}

} // namespace platform
