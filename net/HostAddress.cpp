/*
 * Packs an address of either family into one byte array and copies it back with its byte order
 * untouched.
 */
#include "net/HostAddress.h"

#include <cstring>

namespace tamsa {

HostAddress HostAddress::ipv4(int address) {
  HostAddress result;
  std::memcpy(result.m_bytes, &address, sizeof address);
  return result;
}

HostAddress HostAddress::ipv6(const unsigned char* bytes, unsigned long scope) {
  HostAddress result;
  result.m_ipv6 = true;
  // Always reads 16 bytes, so the caller's buffer must hold that many.
  std::memcpy(result.m_bytes, bytes, sizeof result.m_bytes);
  result.m_scope = scope;
  return result;
}

int HostAddress::getIpv4() const {
  int address = 0;
  // m_bytes need not be aligned for an int, so it is copied, not cast.
  std::memcpy(&address, m_bytes, sizeof address);
  return address;
}

} // namespace tamsa
