#pragma once
// Platform extension: the user's locale, for the program's own messages and for the character set
// of what it writes. PlatformStartLocale is called once by the program's entry, before any other
// thread starts; the rest may be called from any thread after it.

#include "platform/api/Types.h"

// Takes the messages' language from the environment (LC_ALL, LC_MESSAGES, LANG; every other
// category stays C) and opens the message catalog of domain: from share/locale beside the folder of the
// running program when that folder exists (an install prefix, or the build tree), else from
// installedFolder.
void PlatformStartLocale(LPCSTR domain, LPCSTR installedFolder);
// The translation of an English message in the user's language as CP932 text, or message itself
// when the catalog has none (always under the C locale). The text lives as long as the program.
LPCSTR PlatformTranslate(LPCSTR message);
// The character set of the locale's text as iconv names it ("UTF-8", "EUC-JP", "ANSI_X3.4-1968"),
// as PlatformStartLocale found it.
LPCSTR PlatformLocaleCharset();

// How a standard handle writes the CP932 text given to WriteFile: as UTF-8 (the default), in the
// character set named (iconv's names: "UTF-8", "CP932", "EUC-JP", ...; a character the set
// cannot hold becomes '?'), or, for null, in the locale's character set (UTF-8 when the locale's
// is plain ASCII, as under C, so that nothing is lost). FALSE and ERROR_INVALID_PARAMETER for a
// set iconv does not know; ERROR_INVALID_HANDLE for anything but the output and error handles.
BOOL PlatformSetOutputCharset(DWORD standardHandle, LPCSTR charset);

// Platform extension: text in the character set named (iconv's names: "UTF-8", "EUC-JP", ...)
// converted into the system's code page (CP932); a character CP932 cannot hold, or a byte that
// starts no character of the set, becomes '?'. Writes at most bufferLength bytes (no zero byte is
// added) and returns the length of the whole result, so a null buffer asks for it; 0 and
// ERROR_INVALID_PARAMETER for a set iconv does not know.
int PlatformToAnsiCodePage(LPCSTR charset, LPCSTR text, int length, LPSTR buffer, int bufferLength);
// Whether PlatformToAnsiCodePage knows the character set named.
BOOL PlatformIsKnownCharset(LPCSTR charset);
