#pragma once
// What another thread of the test process is doing, read from /proc: the observable way for a test
// to know that a thread has reached a blocking call (a wait, a lock, a send) before it acts.

#include <sys/types.h>

namespace support {

// The calling thread's kernel id, to hand to the thread that watches it.
pid_t currentThreadId();

// True while the thread sleeps inside a system call (state S with a call in progress): it waits
// on a futex, a poll or a read, not merely between two instructions.
bool asleepInSystemCall(pid_t threadId);

// Waits until the thread sleeps inside a system call; false when it never does within the bound
// of `eventually`.
bool untilAsleep(pid_t threadId);

} // namespace support
