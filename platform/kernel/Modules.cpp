// LoadLibraryA, GetProcAddress and FreeLibrary over the modules built into the program.

#include "platform/api/Kernel.h"

#include "platform/kernel/BuiltinModule.h"

#include <array>
#include <cctype>
#include <mutex>
#include <string>

namespace {

// A loaded module: the HMODULE is the address of its record, which lives as long as the process.
struct LoadedModule {
  const platform::BuiltinModule* module;
  // Successful loads not yet matched by a FreeLibrary; at 0 the handle is refused.
  int loads;
};

// Guards the load counts. loadedFromHandle takes no lock, so its callers must hold this.
std::mutex modulesMutex;

// Built on first use, so it does not depend on the order in which static objects are initialized.
// The array's size is fixed, which keeps the record addresses, and so the handles, stable.
std::array<LoadedModule, 1>& loadedModules() {
  static std::array<LoadedModule, 1> modules{{{&platform::icmpModule(), 0}}};
  return modules;
}

// "c:\\windows\\system32\\icmp" and "ICMP.DLL" both name ICMP.DLL.
std::string moduleFileName(const char* path) {
  std::string name(path);
  // Either kind of slash ends a folder, so mixed paths work too.
  std::size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) {
    name.erase(0, slash + 1);
  }
  for (char& letter : name) {
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  }
  // A dot anywhere in the name counts as an extension: "icmp.drv" becomes "ICMP.DRV" and does not
  // match ICMP.DLL.
  if (name.find('.') == std::string::npos) {
    name += ".DLL";
  }
  return name;
}

LoadedModule* loadedFromHandle(HMODULE handle) {
  for (LoadedModule& loaded : loadedModules()) {
    // The handle is compared, not dereferenced, so a stale or made-up value gives null.
    if (reinterpret_cast<HMODULE>(&loaded) == handle && loaded.loads > 0) {
      return &loaded;
    }
  }
  return nullptr;
}

} // namespace

HMODULE LoadLibraryA(LPCSTR fileName) {
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string name = moduleFileName(fileName);
  std::lock_guard guard(modulesMutex);
  for (LoadedModule& loaded : loadedModules()) {
    if (name != loaded.module->fileName) {
      continue;
    }
    if (loaded.loads == 0 && !loaded.module->available()) {
      // An unavailable module ends in the same ERROR_MOD_NOT_FOUND as an unknown name, with its
      // count still 0.
      break;
    }
    ++loaded.loads;
    return reinterpret_cast<HMODULE>(&loaded);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

BOOL FreeLibrary(HMODULE module) {
  std::lock_guard guard(modulesMutex);
  LoadedModule* loaded = loadedFromHandle(module);
  if (loaded == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The record stays in place, so a later load returns the same handle. After two loads, the first
  // free leaves the count at 1 and GetProcAddress still works; the second makes the handle
  // invalid.
  --loaded->loads;
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  std::lock_guard guard(modulesMutex);
  LoadedModule* loaded = loadedFromHandle(module);
  if (loaded == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (procName == nullptr || IS_INTRESOURCE(procName)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  for (const platform::ModuleExport& entry : loaded->module->exports) {
    // Compares the characters, not the pointers, and case matters here, unlike in module file
    // names.
    if (std::string_view(entry.name) == procName) {
      return entry.address;
    }
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
  // The program itself; the built-in modules are reached through LoadLibraryA only.
  constexpr ULONG_PTR programModule = 0x00400000;
  if (moduleName == nullptr) {
    return reinterpret_cast<HMODULE>(programModule);
  }
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}
