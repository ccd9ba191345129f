#pragma once
// Platform API: events, threads, waits and the tick counter. Every function may be called from any
// thread. A failing function returns the value given below and sets the thread's last error.
//
// Waits never spin: a waiting thread sleeps until an object it waits on is signalled or its time-out
// passes. An event or thread handle closed while another thread waits on it stays usable for that
// wait; the object goes away once nobody holds or waits on it.

#include "platform/api/Types.h"

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

// Results of the wait functions. WAIT_OBJECT_0 + i names the handle at index i.
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// Creation flag of CreateThread and _beginthreadex: the thread waits for ResumeThread before it
// runs any of its start routine.
constexpr DWORD CREATE_SUSPENDED = 0x4;
// GetExitCodeThread's answer while the thread has not ended.
constexpr DWORD STILL_ACTIVE = 259;

// An event: signalled or not. A manual-reset event stays signalled until ResetEvent and releases
// every waiter; an auto-reset event releases exactly one waiter per SetEvent and is then not
// signalled again. Named events are not provided: a non-null name fails with ERROR_NOT_SUPPORTED.
// Null on failure.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

// Starts a thread running start(parameter); with CREATE_SUSPENDED it first waits for ResumeThread.
// A stack size of 0 means the default. The thread's id is stored through threadId when it is not null,
// and is known (and GetCurrentThreadId answers it) before the thread runs any of its routine. The handle
// becomes signalled when the thread ends, and stays so. Ids are the system's and may be given to a new
// thread once this one has ended. Null on failure.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId);

// The C runtime's way of starting a thread; the same as CreateThread apart from the types.
// Returns the thread handle as an integer, 0 on failure.
UINT_PTR _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void* parameter), void* parameter,
                        unsigned creationFlags, unsigned* threadId);

// Lowers the suspend count of a thread; at 0 the thread runs. Returns the count before the call,
// (DWORD)-1 on failure.
DWORD ResumeThread(HANDLE thread);

// End the calling thread with the given exit code. The stack is unwound, so destructors run; a
// catch (...) that swallows the unwinding ends the process.
[[noreturn]] void ExitThread(DWORD exitCode);
[[noreturn]] void _endthreadex(unsigned exitCode);

// The exit code of an ended thread (the start routine's result, or the ExitThread argument), or
// STILL_ACTIVE while it has not ended.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

// Waits for an event or a thread (time-out in milliseconds, INFINITE for none, 0 to test without
// waiting). WAIT_OBJECT_0 when signalled (taking the signal of an auto-reset event), WAIT_TIMEOUT, or
// WAIT_FAILED for a handle that is not an open event or thread.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Waits until any one of count handles (1 to MAXIMUM_WAIT_OBJECTS, each at most once) is signalled.
// The lowest index among the signalled ones wins, and only that one's signal is taken.
// waitAll TRUE is not provided (WAIT_FAILED, ERROR_NOT_SUPPORTED).
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// The system's id of the calling thread.
DWORD GetCurrentThreadId();

// Milliseconds of a monotonic clock, wrapping at 32 bits (about every 49.7 days): measure intervals
// with unsigned 32-bit subtraction.
DWORD GetTickCount();
