/*
 * Gives the API fixed-width scalars, pointer-wide message parameters, a separate pointer type for
 * each kind of handle, and small functions that pack and unpack values. Whatever may carry a
 * pointer (WPARAM, LPARAM, LRESULT) is built on the pointer-sized integers; storing one in a DWORD
 * or LONG would lose its upper half. The packing helpers keep no state and agree on bit positions,
 * so what MAKELONG or RGB builds, the matching extractors take apart.
 */
#pragma once
// The basic types and value helpers of the platform API, shared by every header in this folder.
//
// This platform is 64-bit: handles, window procedures and the values stored with
// SetWindowLongA / SetClassLongA are pointer-wide (LONG_PTR), while DWORD, LONG and int stay 32-bit.

#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = unsigned int;
using INT = int;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using CHAR = char;
using UCHAR = unsigned char;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using SIZE_T = std::size_t;

using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;

using HANDLE = void*;
using HGLOBAL = HANDLE;
using HGDIOBJ = void*;

// Distinct handle types, so that a window cannot be passed where a menu is expected.
#define PLATFORM_DECLARE_HANDLE(name)                                                                                  \
  struct name##__ {                                                                                                    \
    int unused;                                                                                                        \
  };                                                                                                                   \
  using name = name##__*
// Each use declares a tag struct and a pointer to it. Any of these converts silently to the void*
// HANDLE, but the way back needs a cast.
PLATFORM_DECLARE_HANDLE(HWND);
PLATFORM_DECLARE_HANDLE(HINSTANCE);
PLATFORM_DECLARE_HANDLE(HMENU);
PLATFORM_DECLARE_HANDLE(HICON);
PLATFORM_DECLARE_HANDLE(HBRUSH);
PLATFORM_DECLARE_HANDLE(HPEN);
PLATFORM_DECLARE_HANDLE(HFONT);
PLATFORM_DECLARE_HANDLE(HBITMAP);
PLATFORM_DECLARE_HANDLE(HDC);
PLATFORM_DECLARE_HANDLE(HKEY);
PLATFORM_DECLARE_HANDLE(HRGN);
#undef PLATFORM_DECLARE_HANDLE
using HMODULE = HINSTANCE;
using HCURSOR = HICON;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using FARPROC = void (*)();

struct POINT {
  LONG x;
  LONG y;
};

struct SIZE {
  LONG cx;
  LONG cy;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

using COLORREF = DWORD;

// All bits set, so it is not null: a test for null does not catch it.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
constexpr DWORD INFINITE = 0xFFFFFFFF;

// The parameter is pointer-wide so that a WPARAM or LPARAM passes uncast; bits above 31 are
// ignored. The result is unsigned: a packed -1 comes out as 65535 until cast to SHORT.
constexpr WORD LOWORD(DWORD_PTR value) { return static_cast<WORD>(value & 0xFFFF); }
constexpr WORD HIWORD(DWORD_PTR value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(DWORD_PTR value) { return static_cast<BYTE>(value & 0xFF); }
// high is widened before the shift, because a WORD would promote to signed int. MAKELONG(5,
// 0x8000) has the bits 0x80000005, a negative LONG.
constexpr LONG MAKELONG(WORD low, WORD high) {
  return static_cast<LONG>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
// Red is the lowest byte: RGB(0x11, 0x22, 0x33) is 0x00332211, the reverse of the 0x00RRGGBB
// pixels PlatformRegisterBitmap takes.
constexpr COLORREF RGB(BYTE red, BYTE green, BYTE blue) {
  return static_cast<COLORREF>(red) | (static_cast<COLORREF>(green) << 8) | (static_cast<COLORREF>(blue) << 16);
}
constexpr BYTE GetRValue(COLORREF colour) { return static_cast<BYTE>(colour & 0xFF); }
constexpr BYTE GetGValue(COLORREF colour) { return static_cast<BYTE>((colour >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF colour) { return static_cast<BYTE>((colour >> 16) & 0xFF); }

// A resource named by number, as LoadIconA (module, MAKEINTRESOURCEA (101)) expects.
inline LPCSTR MAKEINTRESOURCEA(WORD id) { return reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(id)); }
// Test this before reading a name as text: 101 made by MAKEINTRESOURCEA is no readable address.
// Null also answers true.
inline bool IS_INTRESOURCE(LPCSTR name) { return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0; }
