#include "app/SystemProxy.h"

#include "lang/ParseInt.h"
#include "platform/api/Kernel.h"
#include "platform/api/Registry.h"

namespace zarnok {

namespace {

constexpr const char* INTERNET_SETTINGS_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Closes the key on every way out, a NumberFormatException from the port included.
class OpenKey {
public:
  explicit OpenKey(HKEY key) : m_key(key) {}
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  ~OpenKey() { RegCloseKey(m_key); }
  HKEY get() const { return m_key; }

private:
  HKEY m_key;
};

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
  while (length < static_cast<int>(sizeof server) && server[length] != '\0') {
    ++length;
  }
  tamsa::String list(server, 0, length);
  return SystemProxy::parse(list);
}

} // namespace

std::optional<SystemProxy::Address> SystemProxy::parse(const tamsa::String& proxyList) {
  std::unique_ptr<tamsa::String> entry(new tamsa::String(proxyList));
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
  address.port = tamsa::parseInt(entry->getBytes() + colon + 1, entry->length() - colon - 1, 10);
  address.host.reset(entry->substring(0, colon));
  return address;
}

tamsa::HttpClient* createSystemHttpClient() {
  if (std::optional<SystemProxy::Address> proxy = configuredProxy()) {
    return new tamsa::HttpClient(nullptr, proxy->host.get(), proxy->port);
  }
  return new tamsa::HttpClient();
}

} // namespace zarnok
