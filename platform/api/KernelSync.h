#pragma once
// Critical sections and interlocked operations. Callable from any thread.
//
// A critical section is recursive: the owning thread may enter it again, and each
// EnterCriticalSection needs its own LeaveCriticalSection. There is no fairness and no time-out.
// The caller provides the storage (a CRITICAL_SECTION may live on the heap or in any object) and
// must not move or copy it between InitializeCriticalSection and DeleteCriticalSection.

#include "platform/api/Types.h"

struct CRITICAL_SECTION {
  alignas(16) unsigned char opaque[64];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
// TRUE when the calling thread now holds the section (it was free or already its own).
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

// Atomic operations on 32-bit values and pointers, each a full barrier. The increment and
// decrement return the new value; exchange and compare-exchange return the previous one.
LONG InterlockedIncrement(LONG volatile* target);
LONG InterlockedDecrement(LONG volatile* target);
LONG InterlockedExchange(LONG volatile* target, LONG value);
LONG InterlockedExchangeAdd(LONG volatile* target, LONG value);
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);
PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand);
PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value);
