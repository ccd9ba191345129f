/*
 * Checks the bytes of an address and the value of a port, without keeping any state.
 */
#include "app/ConfiguredAddress.h"

#include "lang/Messages.h"

#include <cstdio>

namespace zarnok {

std::string ConfiguredAddress::fault(const std::string& address) {
  for (std::size_t index = 0; index < address.size(); ++index) {
    auto byte = static_cast<unsigned char>(address[index]);
    if (byte <= 0x20 || byte == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", byte);
      return tamsa::translated(
          "holds the byte %s at index %s, and an address with a blank or a control byte would change the "
          "request it is sent in",
          {hex, std::to_string(index)});
    }
  }
  return "";
}

bool ConfiguredAddress::isPort(const std::string& digits) {
  if (digits.empty()) {
    return false;
  }
  long value = 0;
  for (char c : digits) {
    // Testing the size before adding a digit keeps value at 655359 or less, so long input cannot
    // overflow. "65536" passes the loop and fails the final range test.
    if (c < '0' || c > '9' || value > 65535) {
      return false;
    }
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

} // namespace zarnok
