#pragma once
// The HTTP proxy the current user has configured for the system's web browser, read from the
// Internet Settings key of the registry: used only when "ProxyEnable" reads 1, and then taken from
// "ProxyServer", either one host:port for every protocol or a ';'-separated list of name=host:port
// entries of which only the "http=" entry counts.

#include "lang/String.h"
#include "net/HttpClient.h"

#include <memory>
#include <optional>

namespace zarnok {

// A new client through the configured proxy, or a direct one when none is enabled or none applies
// to HTTP; never null. A port that is not all decimal digits raises NumberFormatException.
tamsa::HttpClient* createSystemHttpClient();

class SystemProxy {
public:
  struct Address {
    std::unique_ptr<tamsa::String> host;
    int port;
  };

  // The HTTP proxy of a proxy list text; none when the list has no "http=" entry or the entry
  // names no port (a host without ':' is not taken as a proxy). An empty port text gives 0.
  static std::optional<Address> parse(const tamsa::String& proxyList);
};

} // namespace zarnok
