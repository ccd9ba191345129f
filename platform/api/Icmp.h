#pragma once
// The ICMP echo module, "ICMP.DLL". Programs load it by name with LoadLibraryA and find its three
// functions with GetProcAddress (the pointer types below); the declarations serve code that links
// the module directly. LoadLibraryA("ICMP.DLL") fails with ERROR_MOD_NOT_FOUND where this system
// lets the process open no ICMP socket at all (neither a ping socket nor a raw one).
//
// The IPv6 functions (Icmp6CreateFile, Icmp6SendEcho2, Icmp6ParseReplies) are in the same module.
// Any thread may call these. Synchronous calls on one handle are served one at a time; for many
// echoes in flight at once, send them asynchronously (IcmpSendEcho2 with an event). A synchronous
// echo also ends, as timed out, when the calling thread's socket interrupt (Winsock.h) is set.

#include "platform/api/Types.h"

using IPAddr = ULONG; // IPv4 address in network byte order

struct sockaddr_in6; // platform/api/Winsock.h

// Options sent with an echo request. Ttl 0 means the system's default time to live.
struct IP_OPTION_INFORMATION {
  UCHAR Ttl;
  UCHAR Tos;
  UCHAR Flags;
  UCHAR OptionsSize;
  UCHAR* OptionsData;
};
using PIP_OPTION_INFORMATION = IP_OPTION_INFORMATION*;

// One reply record. Address (bytes 0 to 3) is the replying host and RoundTripTime (bytes 8 to 11)
// the round trip in whole milliseconds, from the send to the kernel's receive time stamp. The reply's data, as much
// as the reply area has room for, follows the record; Data points at it. Platform extension:
// Reserved holds the microseconds of the round trip past its whole milliseconds (0 to 999).
struct ICMP_ECHO_REPLY {
  IPAddr Address;
  ULONG Status;
  ULONG RoundTripTime;
  USHORT DataSize;
  USHORT Reserved;
  PVOID Data;
  IP_OPTION_INFORMATION Options; // Ttl: the reply's time to live
};
using PICMP_ECHO_REPLY = ICMP_ECHO_REPLY*;

// Status values (ICMP_ECHO_REPLY::Status, and the last error when IcmpSendEcho returns 0).
constexpr ULONG IP_SUCCESS = 0;
constexpr ULONG IP_BUF_TOO_SMALL = 11001;
constexpr ULONG IP_DEST_NET_UNREACHABLE = 11002;
constexpr ULONG IP_DEST_HOST_UNREACHABLE = 11003;
constexpr ULONG IP_DEST_NO_ROUTE = 11005;
constexpr ULONG IP_NO_RESOURCES = 11006;
constexpr ULONG IP_BAD_OPTION = 11007;
constexpr ULONG IP_REQ_TIMED_OUT = 11010;
constexpr ULONG IP_BAD_REQ = 11011;
constexpr ULONG IP_BAD_DESTINATION = 11018;
constexpr ULONG IP_GENERAL_FAILURE = 11050;

// A handle for echo requests; INVALID_HANDLE_VALUE when no ICMP socket can be opened.
HANDLE IcmpCreateFile();
BOOL IcmpCloseHandle(HANDLE icmpHandle);

// Sends one echo request carrying requestSize bytes of requestData and waits for the matching
// reply (same identifier and sequence, from destinationAddress) for as long as its round trip in
// whole milliseconds would not exceed timeout. Replies to other requests, this process's or
// another's, are passed over and the wait goes on. Returns the number of replies stored in
// replyBuffer (1), or 0 with the reason as the last error (IP_REQ_TIMED_OUT when none came,
// IP_BUF_TOO_SMALL when replySize is below one record). ICMP error messages (unreachable, time
// exceeded) are not replies: such an echo waits out its time-out.
DWORD IcmpSendEcho(HANDLE icmpHandle, IPAddr destinationAddress, LPVOID requestData, WORD requestSize,
                   PIP_OPTION_INFORMATION requestOptions, LPVOID replyBuffer, DWORD replySize, DWORD timeout);

// With a null event, the same as IcmpSendEcho. With an event (from CreateEventA), the request is
// sent and the call returns 0 at once with the last error ERROR_IO_PENDING; the reply area is
// written when the reply arrives or the time-out passes, and then the event is set. Read the area
// with IcmpParseReplies. A request that cannot be sent returns 0 with its reason as the last error
// and sets no event. The caller keeps the reply area until the event is set or the handle is
// closed: IcmpCloseHandle drops every echo still in flight (their areas are not written and their
// events not set after it returns). Completion routines are not provided: apcRoutine and
// apcContext must be null (else ERROR_NOT_SUPPORTED).
DWORD IcmpSendEcho2(HANDLE icmpHandle, HANDLE event, PVOID apcRoutine, PVOID apcContext, IPAddr destinationAddress,
                    LPVOID requestData, WORD requestSize, PIP_OPTION_INFORMATION requestOptions, LPVOID replyBuffer,
                    DWORD replySize, DWORD timeout);

// The number of replies in a reply area an asynchronous echo completed: 1, or 0 with the record's
// status (IP_REQ_TIMED_OUT) as the last error.
DWORD IcmpParseReplies(LPVOID replyBuffer, DWORD replySize);

// IPv6: the same echo over ICMPv6 (ping sockets of IPPROTO_ICMPV6, else raw ICMPv6 sockets).
// A reply record: the replying host (its address words in network order and its zone), the status
// and the round trip in whole milliseconds; the reply's data follows the record.
struct IPV6_ADDRESS_EX {
  USHORT sin6_port;
  ULONG sin6_flowinfo;
  USHORT sin6_addr[8];
  ULONG sin6_scope_id;
};
struct ICMPV6_ECHO_REPLY {
  IPV6_ADDRESS_EX Address;
  ULONG Status;
  unsigned int RoundTripTime;
};
using PICMPV6_ECHO_REPLY = ICMPV6_ECHO_REPLY*;

// A handle for ICMPv6 echo requests, closed with IcmpCloseHandle; INVALID_HANDLE_VALUE when no
// ICMPv6 socket can be opened (ERROR_ACCESS_DENIED).
HANDLE Icmp6CreateFile();
// As IcmpSendEcho2, to destinationAddress (its sin6_scope_id the zone of a link-local address);
// sourceAddress may be null or the unspecified address. Options: Ttl is the hop limit and Tos the
// traffic class. A destination with no route fails at once with IP_DEST_NO_ROUTE. With a null event
// it waits for the reply and returns 1 or 0 as IcmpSendEcho does.
DWORD Icmp6SendEcho2(HANDLE icmpHandle, HANDLE event, PVOID apcRoutine, PVOID apcContext, sockaddr_in6* sourceAddress,
                     sockaddr_in6* destinationAddress, LPVOID requestData, WORD requestSize,
                     PIP_OPTION_INFORMATION requestOptions, LPVOID replyBuffer, DWORD replySize, DWORD timeout);
// The number of replies in a reply area an ICMPv6 echo completed: 1, or 0 with the record's status.
DWORD Icmp6ParseReplies(LPVOID replyBuffer, DWORD replySize);

using IcmpCreateFileFunction = HANDLE (*)();
using IcmpCloseHandleFunction = BOOL (*)(HANDLE);
using IcmpSendEchoFunction = DWORD (*)(HANDLE, IPAddr, LPVOID, WORD, PIP_OPTION_INFORMATION, LPVOID, DWORD, DWORD);
using IcmpSendEcho2Function = DWORD (*)(HANDLE, HANDLE, PVOID, PVOID, IPAddr, LPVOID, WORD, PIP_OPTION_INFORMATION,
                                        LPVOID, DWORD, DWORD);
using IcmpParseRepliesFunction = DWORD (*)(LPVOID, DWORD);
using Icmp6CreateFileFunction = HANDLE (*)();
using Icmp6SendEcho2Function = DWORD (*)(HANDLE, HANDLE, PVOID, PVOID, sockaddr_in6*, sockaddr_in6*, LPVOID, WORD,
                                         PIP_OPTION_INFORMATION, LPVOID, DWORD, DWORD);
using Icmp6ParseRepliesFunction = DWORD (*)(LPVOID, DWORD);

// ---- Start-up with the least privilege -----------------------------------------------------------
// The program's first call, on the main thread before any other thread runs and before any
// settings, page or X resource is read. Where the process may open raw ICMP sockets (root, or the
// program file's cap_net_raw) and the system allows no ping socket, it opens the raw echo socket
// of each address family (IPv4, and IPv6 where there is IPv6) now, for the IcmpCreateFile calls to
// come (up to four handles of each family open at a time hold them). Then it drops every capability (effective,
// permitted, inheritable and ambient) and sets no_new_privs, so that nothing the program starts
// gains one. Returns FALSE when the capabilities could not be dropped; the program should end.
BOOL PlatformStartLeastPrivileged();
