#pragma once
// The BSD socket calls behind the Windows Sockets functions, in plain types, so that the file that
// implements the platform's socket API never sees the system's socket headers (the names clash).
// Failures return -1 (or false) and put the platform's error number (WSAE...) into `error`.
// Every member may be called from any thread. connect, receive and send also end at once, with
// WSAEINTR, when the calling thread's socket interrupt (SocketInterrupt.h) is signalled.

#include <cstddef>
#include <cstdint>

namespace platform {

enum class SocketOption { SendBuffer, ReceiveBuffer, SendTimeout, ReceiveTimeout, ReuseAddress, KeepAlive, NoDelay };

class BsdSocket {
public:
  // The platform's number of the IPv6 family; the system's differs.
  static constexpr int PLATFORM_INET6 = 23;

  // type and protocol use the same numbers on both sides (AF_INET 2, SOCK_STREAM 1, IPPROTO_ICMPV6
  // 58, ...); family is AF_INET (2) or PLATFORM_INET6.
  static int open(int family, int type, int protocol, int& error);
  // Waits at most the socket's send time-out (none when it is 0); WSAETIMEDOUT when it runs out.
  static bool connect(int descriptor, std::uint32_t address, std::uint16_t port, int& error);
  // The same for an IPv6 address (16 bytes in network order) in the zone of interface `scope`.
  static bool connect6(int descriptor, const unsigned char* address, std::uint16_t port, std::uint32_t flowInfo,
                       std::uint32_t scope, int& error);
  // Waits at most the socket's receive time-out (none when it is 0); WSAETIMEDOUT when it runs out.
  static long receive(int descriptor, char* buffer, std::size_t length, int& error);
  // Never raises SIGPIPE; a peer that is gone fails the call instead.
  static long send(int descriptor, const char* buffer, std::size_t length, int& error);
  // how: 0 receive, 1 send, 2 both.
  static bool shutdown(int descriptor, int how, int& error);
  static bool close(int descriptor, int& error);
  // Time-outs are in milliseconds; the other options take an int.
  static bool setOption(int descriptor, SocketOption option, int value, int& error);
  // Dotted-quad text to an address in network order; false when the text is not one.
  static bool parseAddress(const char* text, std::uint32_t& address);
};

} // namespace platform
