/*
 * Translates an errno value into the number a Winsock caller expects, in one switch without state;
 * it works on its argument alone and never reads errno. Several errno values share a result, so
 * the way back is not unique.
 */
#include "platform/winsock/SocketError.h"

#include "platform/api/Winsock.h"

#include <cerrno>

namespace platform {

int SocketError::fromErrno(int errorNumber) {
  switch (errorNumber) {
  case EINTR:
    return WSAEINTR;
  // A descriptor that is closed or was never open gets the same answer as one that is no socket.
  case EBADF:
    return WSAENOTSOCK;
  case EPERM:
  case EACCES:
    return WSAEACCES;
  case EFAULT:
    return WSAEFAULT;
  case EINVAL:
    return WSAEINVAL;
  case EMFILE:
  case ENFILE:
    return WSAEMFILE;
  // EWOULDBLOCK is the same number as EAGAIN on Linux, so a case of its own would be a duplicate
  // label.
  case EAGAIN:
    return WSAEWOULDBLOCK;
  case EINPROGRESS:
    return WSAEINPROGRESS;
  case EALREADY:
    return WSAEALREADY;
  case ENOTSOCK:
    return WSAENOTSOCK;
  case EDESTADDRREQ:
    return WSAEDESTADDRREQ;
  case EMSGSIZE:
    return WSAEMSGSIZE;
  case EPROTOTYPE:
    return WSAEPROTOTYPE;
  case ENOPROTOOPT:
    return WSAENOPROTOOPT;
  case EPROTONOSUPPORT:
    return WSAEPROTONOSUPPORT;
  case ESOCKTNOSUPPORT:
    return WSAESOCKTNOSUPPORT;
  case EOPNOTSUPP:
    return WSAEOPNOTSUPP;
  case EPFNOSUPPORT:
    return WSAEPFNOSUPPORT;
  case EAFNOSUPPORT:
    return WSAEAFNOSUPPORT;
  case EADDRINUSE:
    return WSAEADDRINUSE;
  case EADDRNOTAVAIL:
    return WSAEADDRNOTAVAIL;
  case ENETDOWN:
    return WSAENETDOWN;
  case ENETUNREACH:
    return WSAENETUNREACH;
  case ENETRESET:
    return WSAENETRESET;
  case ECONNABORTED:
    return WSAECONNABORTED;
  // A send to a peer that has gone: the platform reports the connection as reset.
  case EPIPE:
  case ECONNRESET:
    return WSAECONNRESET;
  case ENOMEM:
  case ENOBUFS:
    return WSAENOBUFS;
  case EISCONN:
    return WSAEISCONN;
  case ENOTCONN:
    return WSAENOTCONN;
  case ESHUTDOWN:
    return WSAESHUTDOWN;
  case ETIMEDOUT:
    return WSAETIMEDOUT;
  case ECONNREFUSED:
    return WSAECONNREFUSED;
  case EHOSTDOWN:
    return WSAEHOSTDOWN;
  case EHOSTUNREACH:
    return WSAEHOSTUNREACH;
  // Zero lands here too, so call this only after a failure.
  default:
    return WSASYSCALLFAILURE;
  }
}

} // namespace platform
