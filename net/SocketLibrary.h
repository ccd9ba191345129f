#pragma once
// The process-wide hold on the socket library. Every user of sockets (the measurement pass, each
// Socket, each Ping) takes one with startSocketLibrary and gives it back with stopSocketLibrary;
// the library is started by the first hold and stopped when the last is given back. Any thread
// may take and give back holds; the count is guarded by its counter's monitor.

#include "lang/Counter.h"
#include "platform/api/Types.h"

namespace tamsa {

// The number of holds taken and not yet given back; made before the program entry runs.
extern Counter socketLibraryCount;

// Raises WsaIOException when the library cannot be started; the count is then left as it was.
void startSocketLibrary();
void stopSocketLibrary();

// The calling thread's sockets, name lookups and waits for them end at once, raising
// InterruptedIOException, once the manual-reset event is set (a Thread's interrupt event, a pass's
// stop event); null watches nothing again. The event must outlive the thread's use of sockets.
void watchInterruptForSockets(HANDLE event);

} // namespace tamsa
