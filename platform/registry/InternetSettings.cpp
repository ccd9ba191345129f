#include "platform/registry/InternetSettings.h"

#include <cstdlib>

namespace platform {

std::optional<std::string> InternetSettings::proxyServerFromEnvironment() {
  for (const char* name : {"http_proxy", "HTTP_PROXY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      return proxyServer(value);
    }
  }
  return std::nullopt;
}

std::optional<std::string> InternetSettings::proxyOverrideFromEnvironment() {
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') {
      return std::string(value);
    }
  }
  return std::nullopt;
}

std::optional<std::string> InternetSettings::proxyServer(std::string_view address) {
  std::string_view scheme;
  std::size_t schemeEnd = address.find("://");
  if (schemeEnd != std::string_view::npos) {
    scheme = address.substr(0, schemeEnd);
    address.remove_prefix(schemeEnd + 3);
  }
  std::size_t authorityEnd = address.find_first_of("/?#");
  if (authorityEnd != std::string_view::npos) {
    address = address.substr(0, authorityEnd);
  }
  // The user information may itself hold '@' in a badly encoded password: the host follows the last one.
  std::size_t userEnd = address.rfind('@');
  if (userEnd != std::string_view::npos) {
    address.remove_prefix(userEnd + 1);
  }
  std::size_t colon = address.rfind(':');
  std::string_view host = colon == std::string_view::npos ? address : address.substr(0, colon);
  std::string_view port = colon == std::string_view::npos ? std::string_view() : address.substr(colon + 1);
  if (host.empty()) {
    return std::nullopt;
  }
  std::string result(host);
  result += ':';
  if (port.empty()) {
    result += scheme == "https" ? "443" : "80";
  } else {
    result += port;
  }
  return result;
}

} // namespace platform
