/*
 * Counts holds under one monitor, which also covers WSAStartup and WSACleanup, so no thread can
 * see a count above 0 before the library is up.
 */
#include "net/SocketLibrary.h"

#include "lang/Synchronized.h"
#include "lang/WsaIOException.h"
#include "platform/api/Winsock.h"

namespace tamsa {

Counter socketLibraryCount;

void startSocketLibrary() {
  Synchronized guard(&socketLibraryCount);
  int old = socketLibraryCount.count++;
  if (old == 0) {
    WSADATA data;
    if (WSAStartup(0x0101, &data) != 0) {
      socketLibraryCount.count = old;
      throw new WsaIOException();
    }
  }
}

void stopSocketLibrary() {
  Synchronized guard(&socketLibraryCount);
  // A give-back without a hold is ignored, keeping the count from going negative.
  if (socketLibraryCount.count > 0) {
    --socketLibraryCount.count;
    if (socketLibraryCount.count == 0) {
      WSACleanup();
    }
  }
}

void watchInterruptForSockets(HANDLE event) { PlatformSetSocketInterrupt(event); }

} // namespace tamsa
