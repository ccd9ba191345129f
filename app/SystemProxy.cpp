/*
 * Decides whether an HTTP client goes direct or through a proxy, and builds it. The page address
 * is first reduced to a host and port and matched against the registry's override list, where a
 * match gives a direct client before the proxy setting is read at all. Otherwise the enabled proxy
 * is read from the same registry key, parsed, and checked for a usable port and host before it
 * reaches the client. Absent settings lead to a direct connection, while a malformed proxy raises
 * HttpException. No state is kept between calls, so each call reads the registry afresh.
 */
#include "app/SystemProxy.h"

#include "app/ConfiguredAddress.h"
#include "lang/Messages.h"
#include "lang/NumberFormatException.h"
#include "lang/ParseInt.h"
#include "net/HttpException.h"
#include "platform/api/Kernel.h"
#include "platform/api/Registry.h"

#include <cstdlib>

namespace zarnok {

namespace {

constexpr const char* INTERNET_SETTINGS_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Closes the key on every way out, a NumberFormatException from the port included.
class OpenKey {
public:
  explicit OpenKey(HKEY key) : m_key(key) {}
  // A copy would close the same key a second time in its destructor.
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() { RegCloseKey(m_key); }
  HKEY get() const { return m_key; }

private:
  HKEY m_key;
};

std::string lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  while (!text.empty() && text.back() == '.') {
    text.pop_back();
  }
  return text;
}

// A dotted IPv4 address as a number; false for anything else.
bool ipv4(const std::string& text, unsigned long& value) {
  value = 0;
  int parts = 0;
  std::size_t at = 0;
  while (parts < 4) {
    std::size_t end = at;
    unsigned long part = 0;
    // Stopping after four digits keeps part from overflowing, yet still lets "1234" be seen as
    // over 255. Digits are read as decimal even after a leading zero: "010" is 10.
    while (end < text.size() && end - at < 4 && text[end] >= '0' && text[end] <= '9') {
      part = part * 10 + static_cast<unsigned long>(text[end] - '0');
      ++end;
    }
    if (end == at || part > 255) {
      return false;
    }
    value = value << 8 | part;
    ++parts;
    if (parts < 4 && (end >= text.size() || text[end] != '.')) {
      return false;
    }
    at = end + 1;
    if (parts == 4 && end != text.size()) {
      return false;
    }
  }
  return true;
}

// Splits "host", "host:port", "[address]" or "[address]:port"; port 0 when none is given, -1 when
// the text after the colon is no port.
void splitHostPort(const std::string& text, std::string& host, int& port) {
  port = 0;
  std::size_t colon = std::string::npos;
  if (!text.empty() && text[0] == '[') {
    std::size_t close = text.find(']');
    // For "[::1]:3128" close is 4, so the host is "::1" and the colon at 5 starts the port.
    // Without a closing bracket the rest of the text is the host.
    host = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    if (close != std::string::npos && close + 1 < text.size() && text[close + 1] == ':') {
      colon = close + 1;
    }
  } else if (text.find(':') != std::string::npos && text.find(':') == text.rfind(':')) {
    colon = text.find(':');
    host = text.substr(0, colon);
  } else {
    host = text; // no port, or a bare IPv6 address
  }
  if (colon != std::string::npos) {
    std::string digits = text.substr(colon + 1);
    // The five-digit limit keeps std::stoi from throwing out of range. A colon with nothing after
    // it gives -1, not 0.
    port = digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos
               ? -1
               : std::stoi(digits);
  }
}

// Expects host as isBypassed prepares it: lower case, without brackets or a final dot. The entry
// is brought to the same form here.
bool entryNames(const std::string& entry, const std::string& host, int port) {
  std::string name;
  int entryPort = 0;
  splitHostPort(entry, name, entryPort);
  // An entry with an unreadable port names nothing; one without a port fits whatever port is asked
  // for.
  if (entryPort < 0 || (entryPort > 0 && entryPort != port)) {
    return false;
  }
  if (!name.empty() && name[0] == '.') {
    name.erase(0, 1);
  }
  name = lowered(name);
  // Entries such as "." or ":80" have no name left and must not match an empty host.
  if (name.empty()) {
    return false;
  }
  std::size_t slash = name.find('/');
  unsigned long address = 0;
  unsigned long network = 0;
  if (slash != std::string::npos) {
    std::string bits = name.substr(slash + 1);
    if (bits.empty() || bits.size() > 2 || bits.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(bits) > 32 || !ipv4(name.substr(0, slash), network) || !ipv4(host, address)) {
      return false;
    }
    int prefix = std::stoi(bits);
    unsigned long mask = prefix == 0 ? 0 : (0xFFFFFFFFUL << (32 - prefix)) & 0xFFFFFFFFUL;
    return (address & mask) == (network & mask);
  }
  if (host == name) {
    return true;
  }
  // Names below the entry's; an address matches only itself.
  return !ipv4(host, address) && host.size() > name.size() &&
         host.compare(host.size() - name.size(), name.size(), name) == 0 && host[host.size() - name.size() - 1] == '.';
}

// The variable the desktop's proxy is read from, as InternetSettings reads them, for a reason a user
// can act on.
std::string proxyVariable() {
  const char* lower = std::getenv("http_proxy");
  return lower != nullptr && *lower != '\0' ? "http_proxy" : "HTTP_PROXY";
}

std::string textOf(const tamsa::String& text) {
  return std::string(text.getBytes(), static_cast<std::size_t>(text.length()));
}

std::optional<SystemProxy::Address> configuredProxy() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, INTERNET_SETTINGS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  OpenKey open(key);
  BYTE enable[4] = {};
  DWORD size = sizeof enable;
  if (RegQueryValueExA(key, "ProxyEnable", nullptr, nullptr, enable, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Assembles the bytes lowest first: 1, 0, 0, 0 reads as 1. The cast keeps a high top byte from
  // being shifted into an int's sign bit.
  DWORD number = enable[0] | enable[1] << 8 | enable[2] << 16 | static_cast<DWORD>(enable[3]) << 24;
  if (number != 1) {
    return std::nullopt;
  }
  char server[256] = {};
  size = sizeof server;
  if (RegQueryValueExA(key, "ProxyServer", nullptr, nullptr, reinterpret_cast<LPBYTE>(server), &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  int length = 0;
  // The stored text need not end in a zero byte, so the scan is also bounded by the buffer.
  while (length < static_cast<int>(sizeof server) && server[length] != '\0') {
    ++length;
  }
  tamsa::String list(server, 0, length);
  try {
    return SystemProxy::parse(list);
  } catch (tamsa::NumberFormatException* exception) {
    // The exception is thrown as a pointer, so the handler owns it and must free it even though it
    // leaves by another throw.
    std::unique_ptr<tamsa::NumberFormatException> owned(exception);
    throw new tamsa::HttpException(
        tamsa::translated("the proxy of %s, \"%s\", has no port from 1 to 65535", {proxyVariable(), textOf(list)}));
  }
}

// The registry's list of hosts reached without the proxy; empty when there is none.
std::string proxyOverride() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, INTERNET_SETTINGS_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) {
    return "";
  }
  OpenKey open(key);
  DWORD size = 0;
  // With no buffer, this call only asks for the size; the second call below fetches the text.
  if (RegQueryValueExA(key, "ProxyOverride", nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0) {
    return "";
  }
  std::string list(size, '\0');
  if (RegQueryValueExA(key, "ProxyOverride", nullptr, nullptr, reinterpret_cast<LPBYTE>(list.data()), &size) !=
      ERROR_SUCCESS) {
    return "";
  }
  // The stored size may count a terminating zero, which would otherwise become part of the last
  // entry and keep it from matching.
  list.resize(list.find('\0') == std::string::npos ? size : list.find('\0'));
  return list;
}

} // namespace

std::optional<SystemProxy::Address> SystemProxy::parse(const tamsa::String& proxyList) {
  std::unique_ptr<tamsa::String> entry(new tamsa::String(proxyList));
  // An '=' marks the per-protocol form: "http=b:8080;ftp=a:21" has start 5 and end 11, leaving
  // "b:8080". Without a ';' the entry runs to the end.
  if (entry->indexOf('=') >= 0) {
    int http = entry->indexOf("http=", 0, 5);
    if (http < 0) {
      return std::nullopt;
    }
    int start = http + 5;
    int end = entry->indexOf(';', start);
    entry.reset(entry->substring(start, end < 0 ? entry->length() : end));
  }
  int colon = entry->indexOf(':');
  if (colon < 0) {
    return std::nullopt;
  }
  Address address;
  // The digits are kept beside the number so that createSystemHttpClient can judge and quote them
  // as written.
  address.portText.assign(entry->getBytes() + colon + 1, static_cast<std::size_t>(entry->length() - colon - 1));
  address.port = tamsa::parseInt(entry->getBytes() + colon + 1, entry->length() - colon - 1, 10);
  address.host.reset(entry->substring(0, colon));
  return address;
}

bool SystemProxy::isBypassed(const std::string& overrideList, const std::string& host, int port) {
  std::string name = lowered(host);
  if (!name.empty() && name.front() == '[' && name.back() == ']') {
    name = name.substr(1, name.size() - 2);
  }
  std::size_t at = 0;
  while (at < overrideList.size()) {
    std::size_t end = overrideList.find_first_of(", \t", at);
    std::string entry = overrideList.substr(at, end == std::string::npos ? std::string::npos : end - at);
    // Neighbouring separators, as in "a, b", produce an empty entry, which is skipped.
    if (entry == "*" || (!entry.empty() && entryNames(entry, name, port))) {
      return true;
    }
    if (end == std::string::npos) {
      break;
    }
    at = end + 1;
  }
  return false;
}

bool SystemProxy::hostOf(const std::string& pageAddress, std::string& host, int& port) {
  std::size_t start = pageAddress.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  std::size_t end = pageAddress.find_first_of("/?#", start);
  std::string authority = pageAddress.substr(start, end == std::string::npos ? std::string::npos : end - start);
  std::size_t userEnd = authority.rfind('@');
  if (userEnd != std::string::npos) {
    authority.erase(0, userEnd + 1);
  }
  splitHostPort(authority, host, port);
  // An unreadable port stays -1, which no entry with a port can match; entries without one still
  // can.
  if (port == 0) {
    port = 80;
  }
  return !host.empty();
}

tamsa::HttpClient* createSystemHttpClient(const tamsa::String* pageAddress) {
  std::string host;
  int port = 0;
  // Checked first, so a faulty proxy setting raises nothing for a host that is reached without it.
  // The caller owns the returned client.
  if (pageAddress != nullptr && SystemProxy::hostOf(pageAddress->getBytes(), host, port) &&
      SystemProxy::isBypassed(proxyOverride(), host, port)) {
    return new tamsa::HttpClient();
  }
  if (std::optional<SystemProxy::Address> proxy = configuredProxy()) {
    std::string proxyHost = textOf(*proxy->host);
    std::string shown = proxyHost + ":" + proxy->portText;
    // An empty port text passes parse as 0 without an exception, so the digits are checked here.
    if (!ConfiguredAddress::isPort(proxy->portText)) {
      throw new tamsa::HttpException(
          tamsa::translated("the proxy of %s, \"%s\", has no port from 1 to 65535", {proxyVariable(), shown}));
    }
    if (std::string fault = ConfiguredAddress::fault(proxyHost); !fault.empty()) {
      throw new tamsa::HttpException(tamsa::translated("the proxy of %s, \"%s\", %s", {proxyVariable(), shown, fault}));
    }
    return new tamsa::HttpClient(nullptr, proxy->host.get(), proxy->port);
  }
  return new tamsa::HttpClient();
}

} // namespace zarnok
