#pragma once
// Run-time modules. The platform's modules are built into the program: LoadLibraryA finds them by
// name ("ICMP.DLL"; the case, a folder in front and a missing ".DLL" do not matter) and fails with
// ERROR_MOD_NOT_FOUND for any other name or when the module cannot work on this system.
// Callable from any thread. Page allocation is in KernelMemory.h.

#include "platform/api/Types.h"

// Each successful LoadLibraryA is paired with one FreeLibrary; the module stays loaded while any
// load is not yet freed.
HMODULE LoadLibraryA(LPCSTR fileName);
BOOL FreeLibrary(HMODULE module);

// The function named procName in a loaded module, or null with ERROR_PROC_NOT_FOUND (a name the
// module does not have) or ERROR_INVALID_HANDLE (a module that is not loaded).
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

// The program's module: 0 gives the program's own module handle; any other name fails with
// ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandleA(LPCSTR moduleName);
