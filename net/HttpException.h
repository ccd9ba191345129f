#pragma once
// A page that could not be fetched for a reason the HTTP client can put in words: a status other
// than 2xx, a redirect it cannot follow, a port it cannot use, an https:// address. It is an
// IOException, so the measurement pass's handler takes it like any other fetch failure; the
// message is a fixed text ("page not fetched" unless given), and getReason gives one line for a
// person to read, with every control byte of the server's or the settings' text shown as '?'.

#include "lang/IOException.h"

#include <string>

namespace tamsa {

class HttpException : public IOException {
public:
  explicit HttpException(const std::string& reason) : HttpException("page not fetched", reason) {}
  // message: a static literal, as for every exception.
  HttpException(const char* message, const std::string& reason);

  const char* getReason() const { return m_reason.c_str(); }

private:
  std::string m_reason;
};

} // namespace tamsa
