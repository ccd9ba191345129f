#pragma once
// The HTTP/1.0 client: one GET per connection, straight to the URL's server (port 80 unless the
// URL names one) or through a proxy. It writes the request and hands back an HttpConnection whose
// reader yields what the server sends, status line and headers included, until the body's
// Content-Length or, without one, until the server closes the connection. get takes whatever
// status comes; fetch, for the page a user asked for, also reads the status and follows redirects.
// A client is used by one thread at a time.

#include "lang/Object.h"
#include "lang/String.h"
#include "net/HttpConnection.h"
#include "platform/api/Types.h"

namespace tamsa {

// "tamsa/net/HttpClient r1", made before the program entry runs; read-only afterwards.
extern const String defaultUserAgent;

class HttpClient : public Object {
public:
  static constexpr int DEFAULT_PORT = 80;
  // A fetch's deadline, from its first connect to the last byte of the page read, redirects
  // included: room for a large page on a slow line. Each single wait stays within the socket's
  // DEFAULT_TIMEOUT, so a server that goes silent is given up on sooner.
  static constexpr int FETCH_TIMEOUT = 120000;

  // The default user agent and no proxy.
  HttpClient();
  // Copies the strings. A null user agent means a copy of defaultUserAgent; a null proxy host
  // means no proxy (the port is kept and not used).
  HttpClient(const String* userAgent, const String* proxyHost, int proxyPort);
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;
  ~HttpClient() override;

  // Splits the URL, without anything from '#' on, into host and path ("http://" in lower case is
  // skipped; no '/' gives the path "/") and sends the request: the path as the target, or the
  // whole URL through a proxy. The host part, a ":port" included, is the Host header as given,
  // except that the user information of an http:// URL ("user:password@") is dropped first: it is
  // never sent, nor handed to the resolver (nor is that of a proxy host).
  // Failures to connect (WsaIOException; 10022 for a host that cannot be resolved) or to send
  // (IOException) pass on, with the socket closed. HttpException for an https:// URL, for another
  // scheme without a proxy, and for a port that is not 1 to 65535 in digits.
  HttpConnection* get(const String* url);
  // get, then the status: a 2xx response, or one without a status line, is returned with its
  // reader at the start of the response as get gives it. A redirect (301, 302, 303, 307, 308) to an
  // http:// Location, absolute or relative, is followed with a new get through the same proxy
  // choice, at most 5 times. Any other status, a redirect without a Location or to another scheme,
  // and a sixth redirect raise HttpException, whose reason names the status and who answered.
  // The whole of it, redirects and the reading of the page included, has one deadline: the fetch
  // time-out from its start (a server that trickles a byte now and then is given up on then too).
  HttpConnection* fetch(const String* url);
  // FETCH_TIMEOUT unless set; milliseconds, above 0.
  void setFetchTimeout(int milliseconds) { m_fetchTimeout = milliseconds; }
  // Opens the socket (to the proxy when there is one, else to host's name and port: 80 unless host
  // ends in ":port"; an IPv6 address in brackets, "[::1]:8080", with its zone as "%25zone"), with
  // the fetch's deadline or else one of its own FETCH_TIMEOUT away, and sends "GET <target>
  // HTTP/1.0", "Host: <host>" and "User-Agent: <agent>" lines and an empty line.
  HttpConnection* request(const String* host, const String* target);

  const String* getUserAgent() const { return m_userAgent; }
  const String* getProxyHost() const { return m_proxyHost; }
  int getProxyPort() const { return m_proxyPort; }

private:
  String* m_userAgent;
  String* m_proxyHost;
  int m_proxyPort;
  int m_fetchTimeout = FETCH_TIMEOUT;
  bool m_inFetch = false;
  DWORD m_fetchDeadline = 0; // while m_inFetch
};

} // namespace tamsa
