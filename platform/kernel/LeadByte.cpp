/*
 * Tests for the first byte of a two-byte CP932 character.
 */
#include "platform/api/KernelFormat.h"

BOOL IsDBCSLeadByte(BYTE testChar) {
  return (testChar >= 0x81 && testChar <= 0x9F) || (testChar >= 0xE0 && testChar <= 0xFC) ? TRUE : FALSE;
}
