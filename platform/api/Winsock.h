#pragma once
// Windows Sockets 1.1 subset: start-up, host resolution and blocking TCP client sockets.
//
// Callers: the net library (socket library hold, resolveHost, Socket) and WsaIOException, which
// reads WSAGetLastError in its constructor. Every function may be called from any thread. The
// last error is the thread's own and is the same value GetLastError reads, as on the platform.
//
// A translation unit that includes this header must not include the system's socket headers:
// the names (socket, connect, sockaddr_in, hostent, ...) are the same and the values differ.
//
// Bounds: a socket waits in connect at most its SO_SNDTIMEO and in recv at most its SO_RCVTIMEO
// (milliseconds, a DWORD, 0 meaning no bound); running out fails with WSAETIMEDOUT. gethostbyname
// waits at most 10 s for the system's resolver (then WSATRY_AGAIN). Every blocking call (connect,
// recv, send, gethostbyname) also ends at once, failing with WSAEINTR, when the calling thread's
// socket interrupt (PlatformSetSocketInterrupt) is signalled.

#include "platform/api/Types.h"

using SOCKET = UINT_PTR;
// Addresses and ports use ULONG and USHORT: the C library's own u_long (64 bits wide) is
// declared by <sys/types.h>, which the standard headers pull in.

inline constexpr SOCKET INVALID_SOCKET = ~static_cast<SOCKET>(0);
inline constexpr int SOCKET_ERROR = -1;

inline constexpr int AF_UNSPEC = 0;
inline constexpr int AF_INET = 2;
inline constexpr int PF_INET = AF_INET;
inline constexpr int AF_INET6 = 23;
inline constexpr int PF_INET6 = AF_INET6;

inline constexpr int SOCK_STREAM = 1;
inline constexpr int SOCK_DGRAM = 2;
inline constexpr int SOCK_RAW = 3;

inline constexpr int IPPROTO_IP = 0;
inline constexpr int IPPROTO_ICMP = 1;
inline constexpr int IPPROTO_TCP = 6;
inline constexpr int IPPROTO_UDP = 17;
inline constexpr int IPPROTO_IPV6 = 41;
inline constexpr int IPPROTO_ICMPV6 = 58;

inline constexpr ULONG INADDR_ANY = 0x00000000;
inline constexpr ULONG INADDR_NONE = 0xFFFFFFFF;

// setsockopt levels and options.
inline constexpr int SOL_SOCKET = 0xFFFF;
inline constexpr int SO_REUSEADDR = 0x0004;
inline constexpr int SO_KEEPALIVE = 0x0008;
inline constexpr int SO_LINGER = 0x0080;
inline constexpr int SO_SNDBUF = 0x1001;
inline constexpr int SO_RCVBUF = 0x1002;
inline constexpr int SO_SNDTIMEO = 0x1005;
inline constexpr int SO_RCVTIMEO = 0x1006;
inline constexpr int TCP_NODELAY = 0x0001;

// shutdown directions.
inline constexpr int SD_RECEIVE = 0;
inline constexpr int SD_SEND = 1;
inline constexpr int SD_BOTH = 2;

struct in_addr {
  ULONG s_addr; // network byte order
};

struct sockaddr {
  USHORT sa_family;
  char sa_data[14];
};

struct sockaddr_in {
  short sin_family;
  USHORT sin_port; // network byte order
  in_addr sin_addr;
  char sin_zero[8];
};
static_assert(sizeof(sockaddr_in) == 16);

struct in6_addr {
  UCHAR s6_addr[16]; // network byte order
};

// An IPv6 socket address; sin6_scope_id names the interface of a link-local address (its zone).
struct sockaddr_in6 {
  short sin6_family;
  USHORT sin6_port; // network byte order
  ULONG sin6_flowinfo;
  in6_addr sin6_addr;
  ULONG sin6_scope_id;
};
static_assert(sizeof(sockaddr_in6) == 28);

// One address of a getaddrinfo result; ai_addr points at a sockaddr_in or a sockaddr_in6.
struct addrinfo {
  int ai_flags;
  int ai_family;
  int ai_socktype;
  int ai_protocol;
  SIZE_T ai_addrlen;
  char* ai_canonname;
  sockaddr* ai_addr;
  addrinfo* ai_next;
};

// getaddrinfo flags.
inline constexpr int AI_PASSIVE = 0x01;
inline constexpr int AI_CANONNAME = 0x02;
inline constexpr int AI_NUMERICHOST = 0x04;

struct linger {
  USHORT l_onoff;
  USHORT l_linger;
};

// A resolved host. gethostbyname keeps one per thread; it stays valid until that thread's next call.
struct hostent {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list; // null-terminated; each entry points at h_length bytes in network order
};

inline constexpr int WSADESCRIPTION_LEN = 256;
inline constexpr int WSASYS_STATUS_LEN = 128;

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
};
using LPWSADATA = WSADATA*;

// Error numbers, in the platform's numbering.
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEDESTADDRREQ = 10039;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEPROTOTYPE = 10041;
inline constexpr int WSAENOPROTOOPT = 10042;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAESOCKTNOSUPPORT = 10044;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEPFNOSUPPORT = 10046;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAENETRESET = 10052;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAEHOSTDOWN = 10064;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSASYSNOTREADY = 10091;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSASYSCALLFAILURE = 10107;
inline constexpr int WSATYPE_NOT_FOUND = 10109;
inline constexpr int WSA_NOT_ENOUGH_MEMORY = 8;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;

// Start-up and clean-up. Each successful WSAStartup is paired with one WSACleanup; until the first
// start (and after the last clean-up) socket and gethostbyname fail with WSANOTINITIALISED.
// Versions 1.1 up to 2.2 are accepted; a major version 0 fails with WSAVERNOTSUPPORTED.
int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();

int WSAGetLastError();
void WSASetLastError(int error);

// af AF_INET or AF_INET6.
SOCKET socket(int af, int type, int protocol);
// name is a sockaddr_in (nameLength at least 16) or a sockaddr_in6 (at least 28) of the socket's family.
int connect(SOCKET s, const sockaddr* name, int nameLength);
int recv(SOCKET s, char* buffer, int length, int flags);
int send(SOCKET s, const char* buffer, int length, int flags);
int shutdown(SOCKET s, int how);
int closesocket(SOCKET s);
int setsockopt(SOCKET s, int level, int name, const char* value, int valueLength);

USHORT htons(USHORT host);
USHORT ntohs(USHORT network);
ULONG htonl(ULONG host);
ULONG ntohl(ULONG network);

// Dotted-quad text (also the shorter a.b.c and a.b forms) to an address in network order;
// INADDR_NONE when the text is not one.
ULONG inet_addr(const char* text);

// Addresses of both families (or of hints->ai_family alone) in the system's order of preference
// (RFC 6724, as /etc/gai.conf tunes it), each once. An IPv6 literal may carry its zone ("fe80::1%lo").
// servname is null or a port in decimal digits. AI_NUMERICHOST takes literals only and never asks
// the name service. Returns 0 with the list in *result (freed with freeaddrinfo), or the error,
// which is also the last error: WSAHOST_NOT_FOUND for a name (or with AI_NUMERICHOST a text) that
// has no address of the families asked for, WSATRY_AGAIN, WSANO_RECOVERY, WSAEAFNOSUPPORT for
// another family, WSAEINVAL for other flags, WSATYPE_NOT_FOUND for a port that is not one,
// WSA_NOT_ENOUGH_MEMORY.
int getaddrinfo(const char* nodename, const char* servname, const addrinfo* hints, addrinfo** result);
void freeaddrinfo(addrinfo* list);

// IPv4 only. Thread-safe: each thread has its own result. Null on failure, with WSAHOST_NOT_FOUND,
// WSATRY_AGAIN (also when the resolver takes longer than 10 s), WSANO_RECOVERY, WSANO_DATA or
// WSAEINTR (the socket interrupt) as the last error.
hostent* gethostbyname(const char* name);

// Platform extension: sets the calling thread's socket interrupt, a manual-reset event that its
// blocking socket calls also watch (null clears it); the event stays usable while it is set, even
// when its handle is closed. FALSE with ERROR_INVALID_HANDLE for a handle that is no event, and
// ERROR_INVALID_PARAMETER for an auto-reset event.
BOOL PlatformSetSocketInterrupt(HANDLE event);
