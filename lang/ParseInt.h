#pragma once
// Turns count decimal digits at bytes into an int. Only the ten digits '0' to '9' are digits,
// whatever the radix, and they are not checked against it; there is no sign. An empty run gives 0.
// There is no overflow check: the value wraps modulo 2 to the power 32 and reads as signed.
// Any other byte raises NumberFormatException ("number format", code -1).

namespace tamsa {

int parseInt(const char* bytes, int count, int radix);

} // namespace tamsa
