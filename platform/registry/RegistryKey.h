#pragma once
// One open registry key: a snapshot of its values, taken when it was opened. Read-only, so it
// may be queried from several threads at once.

#include "platform/api/Types.h"

#include <map>
#include <string>
#include <vector>

namespace platform {

class RegistryKey {
public:
  struct Value {
    DWORD type;
    std::vector<BYTE> bytes;
  };

  void setText(const std::string& name, const std::string& text);
  void setNumber(const std::string& name, DWORD number);

  // RegQueryValueExA on this key: same arguments, same results.
  LONG query(LPCSTR name, LPDWORD type, LPBYTE data, LPDWORD dataSize) const;

private:
  std::map<std::string, Value> m_values;
};

} // namespace platform
