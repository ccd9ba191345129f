#pragma once
// The modules built into a program, as LoadLibraryA, GetProcAddress and FreeLibrary see them: a
// fixed list of module records with a load count each. A module handle is the address of its
// entry, which lives as long as the table. The program's table, with its list, is wired in the
// `platform` target. Callable from any thread.

#include "platform/api/Types.h"

#include <mutex>
#include <span>
#include <vector>

namespace platform {

struct ModuleExport {
  const char* name;
  FARPROC address;
};

struct BuiltinModule {
  const char* fileName; // upper case, with its extension: "ICMP.DLL"
  bool (*available)();  // whether the module can work on this system now
  std::span<const ModuleExport> exports;
};

class ModuleTable {
public:
  explicit ModuleTable(std::span<const BuiltinModule* const> modules);
  ModuleTable(const ModuleTable&) = delete;
  ModuleTable& operator=(const ModuleTable&) = delete;

  // "c:\\windows\\system32\\icmp" and "ICMP.DLL" both name ICMP.DLL. Null with ERROR_MOD_NOT_FOUND
  // for another name, or when the module cannot work here.
  HMODULE load(const char* fileName);
  // FALSE with ERROR_INVALID_HANDLE for a module that is not loaded.
  bool free(HMODULE module);
  // Null with ERROR_INVALID_HANDLE or ERROR_PROC_NOT_FOUND.
  FARPROC procedure(HMODULE module, const char* name);

private:
  struct Entry {
    const BuiltinModule* module;
    int loads;
  };

  Entry* loadedEntry(HMODULE handle);

  std::mutex m_mutex;
  std::vector<Entry> m_entries; // never resized after construction: handles point into it
};

} // namespace platform
