#pragma once
// Platform API: registry (application).
//
// One key exists: the current user's Internet Settings key, whose values describe the HTTP proxy
// the desktop is configured with (see platform/registry/InternetSettings.h). Callable from any
// thread. Like the platform's own registry functions, these return an error number (0 for
// success) instead of setting the thread's last error.

#include "platform/api/Types.h"

using REGSAM = DWORD;
using PHKEY = HKEY*;

inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001));

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_READ = 0x20019;

// Value types reported by RegQueryValueExA.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

// Opens a subkey of an open key (or of HKEY_CURRENT_USER) for reading. The name is compared without
// regard to case. Returns 0 and the new key in *result, ERROR_FILE_NOT_FOUND when there is no such
// key, ERROR_ACCESS_DENIED when more than reading is asked for, ERROR_INVALID_HANDLE for a key that
// is not open, ERROR_INVALID_PARAMETER for a null result pointer.
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);

// Reads one value of an open key. type may be null. With data null, only *dataSize is set to the
// size the value needs. With a buffer smaller than the value, nothing is copied, *dataSize is set
// to the size needed and ERROR_MORE_DATA is returned. ERROR_FILE_NOT_FOUND when the key has no such
// value. A text value (REG_SZ) includes its terminating NUL in its size.
LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize);

// Closes a key opened by RegOpenKeyExA. ERROR_INVALID_HANDLE for a key that is not open.
LONG RegCloseKey(HKEY key);
