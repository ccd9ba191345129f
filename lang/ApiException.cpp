/*
 * Reads GetLastError while being made, so no other API call may come first.
 */
#include "lang/ApiException.h"

#include "platform/api/Kernel.h"

namespace tamsa {

ApiException::ApiException() : Exception(nullptr, static_cast<int>(GetLastError())) {}

} // namespace tamsa
