// The modules built into the program, for LoadLibraryA, GetProcAddress and FreeLibrary.

#include "platform/api/KernelModules.h"
#include "platform/icmp/IcmpModule.h"
#include "platform/kernel/ModuleTable.h"

#include <array>

namespace {

// One table, made on the first call, serves the three functions below, so a handle from load
// reaches the same table in free and procedure.
platform::ModuleTable& builtinModules() {
  // A further module needs its entry here and a larger array size.
  static const std::array<const platform::BuiltinModule*, 1> modules{&platform::icmpModule()};
  static platform::ModuleTable table(modules);
  return table;
}

} // namespace

HMODULE LoadLibraryA(LPCSTR fileName) { return builtinModules().load(fileName); }

BOOL FreeLibrary(HMODULE module) { return builtinModules().free(module) ? TRUE : FALSE; }

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) { return builtinModules().procedure(module, procName); }
