#pragma once
// The record of the built-in ICMP.DLL module, for the program's module table.

#include "platform/kernel/ModuleTable.h"

namespace platform {

const BuiltinModule& icmpModule();

} // namespace platform
