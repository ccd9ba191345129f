#pragma once
// wsprintfA: formats into buffer, which must hold 1024 bytes or the whole result, whichever is
// smaller (at most 1024 bytes are written, the zero byte included). Returns the number of bytes
// stored, not counting the zero byte. Callable from any thread.
//
// Conversions: %d %i (int), %u, %x, %X (unsigned), %c (a byte given as int), %s (C text; null
// writes "(null)"), %% ; an 'l' or 'h' before the letter is accepted. Flags '-' (left-justify)
// and '0' (pad with zeros), a decimal width and, for %s, a precision (".n": at most n bytes);
// for the number conversions the precision is the least number of digits. Any other conversion
// is copied as it stands.

#include "platform/api/Types.h"

int wsprintfA(LPSTR buffer, LPCSTR format, ...);

// TRUE when the byte starts a double-byte character of the ANSI code page (CP932: 0x81 to 0x9F
// and 0xE0 to 0xFC), so that text can be cut without splitting a character.
BOOL IsDBCSLeadByte(BYTE testChar);
