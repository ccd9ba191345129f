/*
 * Turns the calling thread's last system error into the exception's code.
 */
#include "lang/IOException.h"

#include "platform/api/Kernel.h"

namespace tamsa {

IOException::IOException() : Exception("", static_cast<int>(GetLastError())) {}

} // namespace tamsa
