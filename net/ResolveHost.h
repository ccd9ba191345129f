#pragma once
// Host names and address texts to addresses. Callers hold the socket library (SocketLibrary.h)
// while they resolve. Any thread; the error it reports is the calling thread's own.

#include "net/HostAddress.h"

#include <vector>

namespace tamsa {

// The IPv4 address in network byte order. A dotted quad is read without any lookup (255.255.255.255
// reads as "not a dotted quad" and goes to the name service); a name that cannot be resolved
// raises WsaIOException with code 10022 (also one the system's resolver took more than 10 s over),
// and one cut short by the thread's socket interrupt InterruptedIOException. A lookup the system
// could not make for want of memory or descriptors raises WsaIOException with code 10055.
int resolveHost(const char* name);

// Every address of the families allowed, in the system's order of preference (RFC 6724, as
// /etc/gai.conf tunes it), where a download would go first. A dotted quad or an IPv6 literal (also
// in brackets, "[::1]", and with its zone, "fe80::1%lo") is read without any lookup. A name or
// literal with no address of the allowed families raises WsaIOException with code 10022, and
// interruptions and shortages raise as resolveHost does.
std::vector<HostAddress> resolveAddresses(const char* name, AddressFamilies families);

} // namespace tamsa
