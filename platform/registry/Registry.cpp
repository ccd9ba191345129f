// The registry functions over a table of open keys. The only key is the current user's Internet
// Settings key; its values are taken afresh from the environment each time it is opened.
#include "platform/api/Kernel.h"
#include "platform/api/Registry.h"
#include "platform/registry/InternetSettings.h"
#include "platform/registry/RegistryKey.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace {

// Each open key is held through a shared pointer, so closing a handle on one thread only drops the
// table's reference, and a query already running on another thread keeps its snapshot until it
// ends. The mutex guards the table and the counter, not the values inside a key.
class OpenKeys {
public:
  static OpenKeys& instance() {
    static OpenKeys keys;
    return keys;
  }

  HKEY add(std::unique_ptr<platform::RegistryKey> key) {
    std::lock_guard<std::mutex> guard(m_mutex);
    // Small keys with the top bit clear, never reused, so they cannot meet HKEY_CURRENT_USER.
    ULONG_PTR number = m_nextNumber++;
    m_keys.emplace(number, std::shared_ptr<platform::RegistryKey>(std::move(key)));
    return reinterpret_cast<HKEY>(number);
  }

  // Gives null both for a number never handed out and for one already closed. The pointer is
  // copied under the lock, so the caller may use the key after the lock is gone.
  std::shared_ptr<platform::RegistryKey> find(HKEY key) {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto found = m_keys.find(reinterpret_cast<ULONG_PTR>(key));
    return found == m_keys.end() ? nullptr : found->second;
  }

  bool remove(HKEY key) {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_keys.erase(reinterpret_cast<ULONG_PTR>(key)) != 0;
  }

private:
  std::mutex m_mutex;
  std::unordered_map<ULONG_PTR, std::shared_ptr<platform::RegistryKey>> m_keys;
  ULONG_PTR m_nextNumber = 0x100;
};

// The sizes are compared first because std::equal reads as many characters from the right side as
// the left one has.
bool equalIgnoringCase(std::string_view left, std::string_view right) {
  return left.size() == right.size() && std::equal(left.begin(), left.end(), right.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

std::unique_ptr<platform::RegistryKey> makeInternetSettings() {
  auto key = std::make_unique<platform::RegistryKey>();
  // Without a proxy in the environment neither value is set, so a query for ProxyEnable then ends
  // in ERROR_FILE_NOT_FOUND and not in a stored 0.
  if (auto server = platform::InternetSettings::proxyServerFromEnvironment()) {
    key->setNumber("ProxyEnable", 1);
    key->setText("ProxyServer", *server);
  }
  if (auto bypassed = platform::InternetSettings::proxyOverrideFromEnvironment()) {
    key->setText("ProxyOverride", *bypassed);
  }
  return key;
}

} // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM desired, PHKEY result) {
  if (result == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  *result = nullptr;
  // Only the root has a subkey here. An open key is a valid handle with nothing below it; any
  // other number is no handle.
  if (key != HKEY_CURRENT_USER) {
    return OpenKeys::instance().find(key) ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_HANDLE;
  }
  // Rights are checked before the path, so asking for write access gives ERROR_ACCESS_DENIED even
  // for a path that does not exist.
  if ((desired & ~KEY_READ) != 0) {
    return ERROR_ACCESS_DENIED;
  }
  if (subKey == nullptr || !equalIgnoringCase(subKey, platform::InternetSettings::keyPath)) {
    return ERROR_FILE_NOT_FOUND;
  }
  *result = OpenKeys::instance().add(makeInternetSettings());
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  std::shared_ptr<platform::RegistryKey> open = OpenKeys::instance().find(key);
  if (!open) {
    return ERROR_INVALID_HANDLE;
  }
  return open->query(valueName, type, data, dataSize);
}

LONG RegCloseKey(HKEY key) { return OpenKeys::instance().remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE; }
