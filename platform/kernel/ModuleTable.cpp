/*
 * Answers load, free and symbol requests from a fixed list of built-in modules, without opening a
 * file. A load matches the normalized name, raises the entry's count and returns the entry's
 * address as the handle; free and procedure accept that handle only while the count is above 0.
 * One mutex guards the counts, and failures set the last error.
 */
#include "platform/kernel/ModuleTable.h"

#include "platform/api/Kernel.h"

#include <cctype>
#include <string>
#include <string_view>

namespace platform {

namespace {

// Reduces a path to the form the records use: "lib/foo.drv" becomes "FOO.DRV", and "lib/foo"
// becomes "FOO.DLL".
std::string moduleFileName(const char* path) {
  std::string name(path);
  std::size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) {
    name.erase(0, slash + 1);
  }
  for (char& letter : name) {
    // toupper is undefined for negative values other than EOF, which a plain char above 0x7F can
    // be.
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  }
  if (name.find('.') == std::string::npos) {
    name += ".DLL";
  }
  return name;
}

} // namespace

ModuleTable::ModuleTable(std::span<const BuiltinModule* const> modules) {
  for (const BuiltinModule* module : modules) {
    m_entries.push_back(Entry{module, 0});
  }
}

// Compares addresses without dereferencing the handle, so an arbitrary value simply finds nothing.
// The caller must hold m_mutex.
ModuleTable::Entry* ModuleTable::loadedEntry(HMODULE handle) {
  for (Entry& entry : m_entries) {
    if (reinterpret_cast<HMODULE>(&entry) == handle && entry.loads > 0) {
      return &entry;
    }
  }
  return nullptr;
}

HMODULE ModuleTable::load(const char* fileName) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string name = moduleFileName(fileName);
  std::lock_guard guard(m_mutex);
  for (Entry& entry : m_entries) {
    if (name != entry.module->fileName) {
      continue;
    }
    // Availability is asked only when the count is 0, so a module in use can be loaded again
    // without a new check.
    if (entry.loads == 0 && !entry.module->available()) {
      break;
    }
    ++entry.loads;
    return reinterpret_cast<HMODULE>(&entry);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

bool ModuleTable::free(HMODULE module) {
  std::lock_guard guard(m_mutex);
  Entry* entry = loadedEntry(module);
  if (entry == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  --entry->loads;
  return true;
}

FARPROC ModuleTable::procedure(HMODULE module, const char* name) {
  std::lock_guard guard(m_mutex);
  Entry* entry = loadedEntry(module);
  if (entry == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // An ordinal is a small integer in place of a pointer; it must be turned away before the
  // comparison below reads it as a string.
  if (name == nullptr || IS_INTRESOURCE(name)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  for (const ModuleExport& entryExport : entry->module->exports) {
    if (std::string_view(entryExport.name) == name) {
      return entryExport.address;
    }
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

} // namespace platform

HMODULE GetModuleHandleA(LPCSTR moduleName) {
  // The program itself; the built-in modules are reached through LoadLibraryA only.
  constexpr ULONG_PTR programModule = 0x00400000;
  if (moduleName == nullptr) {
    return reinterpret_cast<HMODULE>(programModule);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}
