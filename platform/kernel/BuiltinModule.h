#pragma once
// A module built into the program, as LoadLibraryA finds it. Each module folder provides one
// (platform/icmp: icmpModule()); kernel/Modules.cpp lists them.

#include "platform/api/Types.h"

#include <span>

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

const BuiltinModule& icmpModule();

} // namespace platform
