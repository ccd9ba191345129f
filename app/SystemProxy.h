#pragma once
// The HTTP proxy the current user has configured for the system's web browser, read from the
// Internet Settings key of the registry: used only when "ProxyEnable" reads 1, and then taken from
// "ProxyServer", either one host:port for every protocol or a ';'-separated list of name=host:port
// entries of which only the "http=" entry counts. "ProxyOverride" lists the hosts reached without
// it, read as curl reads no_proxy.

#include "lang/String.h"
#include "net/HttpClient.h"

#include <memory>
#include <optional>
#include <string>

namespace zarnok {

// A new client through the configured proxy, or a direct one when none is enabled, none applies
// to HTTP, or the proxy override list names the host of pageAddress (when given); never null. A
// proxy whose port is not a number from 1 to 65535 (by its digits, never wrapped) or whose host
// holds a blank or a control byte raises HttpException, whose reason names the environment
// variable it came from.
tamsa::HttpClient* createSystemHttpClient(const tamsa::String* pageAddress = nullptr);

class SystemProxy {
public:
  struct Address {
    std::unique_ptr<tamsa::String> host;
    int port;
    std::string portText; // the port's digits as given
  };

  // The HTTP proxy of a proxy list text; none when the list has no "http=" entry or the entry
  // names no port (a host without ':' is not taken as a proxy). An empty port text gives 0; a port
  // that is not all decimal digits raises NumberFormatException.
  static std::optional<Address> parse(const tamsa::String& proxyList);

  // Whether a list of hosts to reach without a proxy names host (and port), as curl reads
  // no_proxy: entries separated by commas or blanks; "*" names every host; an entry names its
  // host and every host below it (a leading dot is dropped), without regard to case or a final
  // dot; an IPv4 address with "/bits" names its network; "host:port" (or "[address]:port")
  // names the host on that port only.
  static bool isBypassed(const std::string& overrideList, const std::string& host, int port);
  // The host (without brackets) and the port (80 when none) of an http:// page address; false
  // when it names no host.
  static bool hostOf(const std::string& pageAddress, std::string& host, int& port);
};

} // namespace zarnok
