#pragma once
// The values of the current user's Internet Settings key, taken from the desktop's proxy
// configuration: the http_proxy variable, else HTTP_PROXY. A proxy address there is a URL
// (scheme://user:password@host:port/path) or a bare host:port; the key holds only host:port,
// the form the proxy discovery of the application reads, so neither the scheme nor the user
// information nor a path ever reaches a reader of the registry.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class InternetSettings {
public:
  static constexpr std::string_view keyPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

  // host:port of the proxy named by the environment, or none when neither variable names one.
  static std::optional<std::string> proxyServerFromEnvironment();

  // The no_proxy variable's text, else NO_PROXY's; none when neither is set or both are empty.
  static std::optional<std::string> proxyOverrideFromEnvironment();

  // host:port of a proxy address; none when it names no host. A missing port becomes the
  // scheme's own (443 for https, else 80).
  static std::optional<std::string> proxyServer(std::string_view address);
};

} // namespace platform
