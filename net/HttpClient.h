#pragma once
// The HTTP/1.0 client: one GET per call, straight to the URL's server (port 80) or through a
// proxy. It writes the request and hands back an HttpConnection whose reader yields everything
// the server sends, status line and headers included, until the server closes the connection.
// It parses nothing of the response. A client is used by one thread at a time.

#include "lang/Object.h"
#include "lang/String.h"
#include "net/HttpConnection.h"

namespace tamsa {

// "tamsa/net/HttpClient r1", made before the program entry runs; read-only afterwards.
extern const String defaultUserAgent;

class HttpClient : public Object {
public:
  static constexpr int DEFAULT_PORT = 80;

  // The default user agent and no proxy.
  HttpClient();
  // Copies the strings. A null user agent means a copy of defaultUserAgent; a null proxy host
  // means no proxy (the port is kept and not used).
  HttpClient(const String* userAgent, const String* proxyHost, int proxyPort);
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  ~HttpClient() override;

  // Splits the URL into host and path ("http://" in lower case is skipped; no '/' gives the path
  // "/") and sends the request: the path as the target, or the whole URL through a proxy. The
  // host part is used whole, a ":port" included. Failures to connect (WsaIOException; 10022 for
  // a host that cannot be resolved) or to send (IOException) pass on, with the socket closed.
  HttpConnection* get(const String* url);
  // Opens the socket (to the proxy when there is one, else to host, port 80) and sends
  // "GET <target> HTTP/1.0", "Host: <host>" and "User-Agent: <agent>" lines and an empty line.
  HttpConnection* request(const String* host, const String* target);

  const String* getUserAgent() const { return m_userAgent; }
  const String* getProxyHost() const { return m_proxyHost; }
  int getProxyPort() const { return m_proxyPort; }

private:
  String* m_userAgent;
  String* m_proxyHost;
  int m_proxyPort;
};

} // namespace tamsa
