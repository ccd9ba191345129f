#pragma once
// The rules every configured address meets before it is used: the page address and the proxy of
// the settings file, of --page and --proxy, and of http_proxy. An address goes into a request
// line and a Host header as it stands, so a blank or a control byte in it would change what the
// request says (a CR LF starts a header or a second request; a NUL ends the line early): such an
// address is refused, as a redirect's Location is, with a reason that names where it came from. A
// port is a number from 1 to 65535 in decimal digits, read as a number, never wrapped.

#include <string>

namespace zarnok {

class ConfiguredAddress {
public:
  // Empty when the address can be sent; otherwise why not, in words that follow its source
  // ("the page line of qvsetting.txt"): "holds the byte 0x0D at index 27, ...".
  static std::string fault(const std::string& address);
  // Whether the text is a port: decimal digits only, 1 to 65535 by their value.
  static bool isPort(const std::string& digits);
};

} // namespace zarnok
