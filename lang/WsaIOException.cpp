/*
 * Hands the socket library's last error to IOException's protected constructor.
 */
#include "lang/WsaIOException.h"

#include "platform/api/Winsock.h"

namespace tamsa {

WsaIOException::WsaIOException() : IOException("", WSAGetLastError()) {}

} // namespace tamsa
