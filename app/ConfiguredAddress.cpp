#include "app/ConfiguredAddress.h"

#include <cstdio>

namespace zarnok {

std::string ConfiguredAddress::fault(const std::string& address) {
  for (std::size_t index = 0; index < address.size(); ++index) {
    auto byte = static_cast<unsigned char>(address[index]);
    if (byte <= 0x20 || byte == 0x7F) {
      char where[96];
      std::snprintf(where, sizeof where, "holds the byte 0x%02X at index %zu", byte, index);
      return std::string(where) +
             ", and an address with a blank or a control byte would change the request it is sent in";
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
    if (c < '0' || c > '9' || value > 65535) {
      return false;
    }
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

} // namespace zarnok
