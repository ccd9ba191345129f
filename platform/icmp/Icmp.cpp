// The functions of the ICMP.DLL module, and the module's record for LoadLibraryA.

#include "platform/api/Icmp.h"
#include "platform/api/Kernel.h"

#include "platform/icmp/EchoSocket.h"
#include "platform/icmp/IcmpModule.h"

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
  if (table.findAs<platform::EchoSocket>(icmpHandle) == nullptr || !table.remove(icmpHandle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD IcmpSendEcho(HANDLE icmpHandle, IPAddr destinationAddress, LPVOID requestData, WORD requestSize,
                   PIP_OPTION_INFORMATION requestOptions, LPVOID replyBuffer, DWORD replySize, DWORD timeout) {
  std::shared_ptr<platform::EchoSocket> socket = platform::HandleTable::instance().findAs<platform::EchoSocket>(icmpHandle);
  if (socket == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  ULONG status = IP_SUCCESS;
  DWORD replies =
      socket->sendEcho(destinationAddress, requestData, requestSize, requestOptions, replyBuffer, replySize, timeout, status);
  if (replies == 0) {
    SetLastError(status);
  }
  return replies;
}

namespace platform {

const BuiltinModule& icmpModule() {
  static const std::array<ModuleExport, 3> exports{{
      {"IcmpCreateFile", reinterpret_cast<FARPROC>(&IcmpCreateFile)},
      {"IcmpCloseHandle", reinterpret_cast<FARPROC>(&IcmpCloseHandle)},
      {"IcmpSendEcho", reinterpret_cast<FARPROC>(&IcmpSendEcho)},
  }};
  static const BuiltinModule module{"ICMP.DLL", &EchoSocket::canOpen, exports};
  return module;
}

} // namespace platform
