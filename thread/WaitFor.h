#pragma once
// The library's interruptible wait. On a thread made by a Thread the wait ends early, with
// InterruptedException, when that Thread is interrupted (already or meanwhile; the interrupt wins
// when both are signalled). On any other thread it is a plain wait that no interrupt cuts short.
// Returns true when handle became signalled, false after timeout milliseconds (INFINITE for none).
// A wait the system refuses (a handle that is not open) also returns true.

#include "platform/api/Types.h"

namespace tamsa {

bool waitFor(HANDLE handle, DWORD timeout);

} // namespace tamsa
