#pragma once
// Files, paths and the standard handles. Callable from any thread; a handle may be used from any
// thread, but the calls on one handle are not ordered against each other.
//
// Paths are CP932 text written the platform's way and mapped onto the POSIX file system:
// - '\' and '/' both separate parts; a path that starts with either is absolute (there are no
//   drive letters); any other path is relative to the current directory.
// - The names are converted to UTF-8 for the file system and back (a name the file system holds
//   that CP932 cannot write reads as '?' in its place).
// - The final part of a path is matched without regard to ASCII letter case when no entry has
//   exactly that name, so "QVSETTING.TXT" opens "qvsetting.txt". The folder parts are matched as
//   written.
// Sharing modes are accepted and not enforced.
//
// Error numbers set (Kernel.h): ERROR_FILE_NOT_FOUND (no such final part), ERROR_PATH_NOT_FOUND
// (a folder part missing or not a folder), ERROR_ACCESS_DENIED (permissions, or a folder opened as
// a file), ERROR_FILE_EXISTS (CREATE_NEW of an existing file), ERROR_TOO_MANY_OPEN_FILES,
// ERROR_FILENAME_EXCED_RANGE, ERROR_DISK_FULL, ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER,
// ERROR_INVALID_NAME (a wildcard in the final part given to CreateFileA),
// ERROR_NO_MORE_FILES, ERROR_READ_FAULT and ERROR_WRITE_FAULT (other failures of the device).

#include "platform/api/KernelThreads.h"
#include "platform/api/Types.h"

constexpr DWORD MAX_PATH = 260;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;

constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

// Overlapped transfers are not offered; the record exists for the signatures.
struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;

// Opens or creates a file. GENERIC_READ and/or GENERIC_WRITE; CREATE_ALWAYS empties an existing
// file and, like OPEN_ALWAYS, then sets ERROR_ALREADY_EXISTS while succeeding. Returns
// INVALID_HANDLE_VALUE on failure. template must be null.
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);

// The attributes of the entry at the path (FILE_ATTRIBUTE_DIRECTORY, ..._READONLY, ..._HIDDEN for
// a name that starts with '.', else FILE_ATTRIBUTE_NORMAL), or INVALID_FILE_ATTRIBUTES with the
// error set when there is none. A link is followed; one that leads nowhere (dangling, or a loop)
// is an entry of its own, FILE_ATTRIBUTE_NORMAL.
DWORD GetFileAttributesA(LPCSTR fileName);

// Reads up to toRead bytes; *read is 0 at the end of the file (still TRUE). overlapped must be null.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
// Writes all toWrite bytes or fails. On the standard output and error handles the bytes are CP932
// text and are written as UTF-8; a double-byte character split between two calls is kept whole.
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);
// The low 32 bits of the size; the high ones in *sizeHigh when it is not null.
DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh);

constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);
// The process's standard input, output or error (file descriptors 0, 1 and 2): the same handle on
// every call. Closing it with CloseHandle leaves the descriptor open.
HANDLE GetStdHandle(DWORD which);
// Platform extension: the width in columns of the terminal a file handle writes to (80 when the
// terminal does not say), or 0 when it is no terminal: a file, a pipe, /dev/null, a bad handle.
DWORD PlatformTerminalColumns(HANDLE file);

// Console control events: what a handler is called with. CTRL_C_EVENT comes for SIGINT (Ctrl+C on
// the terminal), CTRL_CLOSE_EVENT for SIGTERM.
constexpr DWORD CTRL_C_EVENT = 0;
constexpr DWORD CTRL_CLOSE_EVENT = 2;
using PHANDLER_ROUTINE = BOOL (*)(DWORD controlType);
// Adds (add TRUE) or removes a console control handler. When the process gets SIGINT or SIGTERM,
// the handlers are called, the last added first, on a thread of the platform's own (so they may
// take locks and write); the first to return TRUE ends the round and the process goes on. When none
// does, the process ends by that signal, as it would without handlers (a shell reports 130 or 143).
// FALSE when the signal handling cannot be set up, or a handler to remove is not there.
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);

// The full path of fileName, with '\' separators, "." and ".." parts worked out and no repeated
// separators. Returns its length without the zero byte when it fits bufferLength, with *filePart
// (when filePart is not null) at its final part, or null when the path ends in a separator.
// When it does not fit, returns the size needed including the zero byte and leaves buffer alone.
// 0 and ERROR_INVALID_PARAMETER for an empty or null name. Looks at nothing on disk.
DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart);

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};
using LPWIN32_FIND_DATAA = WIN32_FIND_DATAA*;

// Searches the folder of fileName for entries whose names match its final part, without regard to
// ASCII letter case; '*' stands for any run of characters and '?' for any one. Entries are visited
// in byte order of their names; "." and ".." are not reported. On a match, fills *data (cFileName
// the name as the file system stores it) and returns a search handle for FindNextFileA and
// FindClose; otherwise INVALID_HANDLE_VALUE and ERROR_FILE_NOT_FOUND (or ERROR_PATH_NOT_FOUND).
HANDLE FindFirstFileA(LPCSTR fileName, LPWIN32_FIND_DATAA data);
// The next match; FALSE and ERROR_NO_MORE_FILES after the last.
BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data);
BOOL FindClose(HANDLE search);
