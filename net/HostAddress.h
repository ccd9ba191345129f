#pragma once
// One address of a host, IPv4 or IPv6, as the resolver gives it (resolveAddresses, ResolveHost.h).
// IPv4 callers keep the plain 32-bit address in network byte order (getIpv4); IPv6 ones take the 16
// bytes in network order and the zone's interface index (0 unless link-local). A plain value.

namespace tamsa {

// The address families a lookup may give: both (the system's order decides), or one alone.
enum class AddressFamilies { BOTH, IPV4, IPV6 };

class HostAddress {
public:
  static HostAddress ipv4(int address);
  static HostAddress ipv6(const unsigned char* bytes, unsigned long scope);

  bool isIpv6() const { return m_ipv6; }
  // Network byte order; only for an IPv4 address.
  int getIpv4() const;
  // 16 bytes in network order; only for an IPv6 address.
  const unsigned char* getIpv6() const { return m_bytes; }
  unsigned long getScope() const { return m_scope; }

private:
  bool m_ipv6 = false;
  unsigned char m_bytes[16] = {};
  unsigned long m_scope = 0;
};

} // namespace tamsa
