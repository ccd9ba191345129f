#pragma once
// The names of a test's own hosts: lines added to the /etc/hosts of the private network namespace
// (tools/netns-run gives each namespace its own /etc, an overlay whose changes live and die with
// the namespace), and the namespace's /etc/gai.conf, which orders the addresses a name has. The
// files are put back as they were when the object goes. POSIX; test code only.

#include <string>

namespace support {

class NamespaceHosts {
public:
  // True when /etc is the namespace's own overlay, so that writing there touches nothing outside.
  static bool available();

  NamespaceHosts();
  ~NamespaceHosts();
  NamespaceHosts(const NamespaceHosts&) = delete;
  NamespaceHosts& operator=(const NamespaceHosts&) = delete;

  // "2001:db8::2 dual.example": one line of /etc/hosts.
  bool add(const std::string& address, const std::string& names);
  // The whole of /etc/gai.conf ("precedence ::ffff:0:0/96 100" prefers IPv4). The resolver reads it
  // once per process: for programs started after this.
  bool setAddressOrder(const std::string& text);

private:
  std::string m_hosts;
  bool m_hadAddressOrder = false;
  std::string m_addressOrder;
};

} // namespace support
