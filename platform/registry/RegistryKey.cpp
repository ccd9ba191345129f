/*
 * Keeps named values as a type and raw bytes, and copies them out by the size rules of
 * RegQueryValueExA. The setters encode a value once and replace any earlier one of that name;
 * query only reads.
 */
#include "platform/registry/RegistryKey.h"

#include "platform/api/Kernel.h"
#include "platform/api/Registry.h"

#include <cstring>

namespace platform {

void RegistryKey::setText(const std::string& name, const std::string& text) {
  Value value{REG_SZ, std::vector<BYTE>(text.begin(), text.end())};
  // The terminator is stored, so reported sizes count it: "abc" takes 4 bytes.
  value.bytes.push_back(0);
  m_values[name] = std::move(value);
}

void RegistryKey::setNumber(const std::string& name, DWORD number) {
  Value value{REG_DWORD, std::vector<BYTE>(4)};
  // Lowest byte first, whatever the host's order: 1 becomes 01 00 00 00.
  for (int i = 0; i < 4; ++i) {
    value.bytes[i] = static_cast<BYTE>(number >> (8 * i));
  }
  m_values[name] = std::move(value);
}

LONG RegistryKey::query(LPCSTR name, LPDWORD type, LPBYTE data, LPDWORD dataSize) const {
  auto found = m_values.find(name == nullptr ? std::string() : std::string(name));
  if (found == m_values.end()) {
    return ERROR_FILE_NOT_FOUND;
  }
  const Value& value = found->second;
  if (type != nullptr) {
    *type = value.type;
  }
  DWORD size = static_cast<DWORD>(value.bytes.size());
  if (data == nullptr) {
    if (dataSize != nullptr) {
      *dataSize = size;
    }
    return ERROR_SUCCESS;
  }
  if (dataSize == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  // Too small a buffer is left untouched and the needed size is reported, so the caller can retry;
  // the type has been written by then.
  if (*dataSize < size) {
    *dataSize = size;
    return ERROR_MORE_DATA;
  }
  std::memcpy(data, value.bytes.data(), size);
  *dataSize = size;
  return ERROR_SUCCESS;
}

} // namespace platform
