#pragma once
// Host names and dotted quads to IPv4 addresses. Callers hold the socket library (SocketLibrary.h)
// while they resolve. Any thread; the error it reports is the calling thread's own.

namespace tamsa {

// The address in network byte order. A dotted quad is read without any lookup (255.255.255.255
// reads as "not a dotted quad" and goes to the name service); a name that cannot be resolved
// raises WsaIOException with code 10022.
int resolveHost(const char* name);

} // namespace tamsa
