// The program's first step: the echo sockets that need a privilege are opened, and then every
// privilege is given up, before any settings, page or X resource is read.

#include "platform/api/Icmp.h"
#include "platform/icmp/EchoSocketReserve.h"
#include "platform/kernel/ProcessPrivileges.h"

BOOL PlatformStartLeastPrivileged() {
  platform::EchoSocketReserve::instance().openEarly();
  return platform::ProcessPrivileges::dropAll() ? TRUE : FALSE;
}
