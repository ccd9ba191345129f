#pragma once
// Global memory blocks (the clipboard's currency) and page allocation. Callable from any thread.
//
// Blocks never move: a GMEM_MOVEABLE block's handle is its address, as a GMEM_FIXED one's is, and
// GlobalLock returns it. The lock count is kept only so that GlobalUnlock answers as expected. A
// handle that GlobalAlloc did not hand out (or that was freed) fails with ERROR_INVALID_HANDLE.

#include "platform/api/Types.h"

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GMEM_SHARE = GMEM_DDESHARE;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// A block of size bytes (zero-filled with GMEM_ZEROINIT), or 0 and ERROR_NOT_ENOUGH_MEMORY.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T size);
// The block's address, or null and ERROR_INVALID_HANDLE.
LPVOID GlobalLock(HGLOBAL memory);
// TRUE while the block stays locked; FALSE with ERROR_SUCCESS when the last lock went, or with
// ERROR_NOT_LOCKED when it was not locked.
BOOL GlobalUnlock(HGLOBAL memory);
// The size asked for at allocation, or 0 and ERROR_INVALID_HANDLE.
SIZE_T GlobalSize(HGLOBAL memory);
// 0 on success; the handle itself, with ERROR_INVALID_HANDLE, when it is not a live block.
HGLOBAL GlobalFree(HGLOBAL memory);

constexpr DWORD MEM_COMMIT = 0x00001000;
constexpr DWORD MEM_RESERVE = 0x00002000;
constexpr DWORD MEM_RELEASE = 0x00008000;
constexpr DWORD PAGE_NOACCESS = 0x01;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;

// Zero-filled pages at an address of the system's choosing (address must be null), reserved and
// committed at once; null with ERROR_INVALID_PARAMETER or ERROR_NOT_ENOUGH_MEMORY on failure.
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protection);
// Only MEM_RELEASE with size 0 of an address VirtualAlloc returned; else FALSE and
// ERROR_INVALID_PARAMETER.
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType);
