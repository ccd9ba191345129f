#include "net/HttpClient.h"

#include "lang/Exception.h"
#include "net/Socket.h"

#include <memory>

namespace tamsa {

const String defaultUserAgent("tamsa/net/HttpClient r1");

namespace {

struct ReleaseString {
  void operator()(String* text) const { text->release(); }
};
using OwnedString = std::unique_ptr<String, ReleaseString>;

} // namespace

HttpClient::HttpClient() : HttpClient(nullptr, nullptr, 0) {}

HttpClient::HttpClient(const String* userAgent, const String* proxyHost, int proxyPort)
    : m_userAgent(new String(userAgent != nullptr ? *userAgent : defaultUserAgent)),
      m_proxyHost(proxyHost != nullptr ? new String(*proxyHost) : nullptr), m_proxyPort(proxyPort) {}

HttpClient::~HttpClient() {
  m_userAgent->release();
  if (m_proxyHost != nullptr) {
    m_proxyHost->release();
  }
}

HttpConnection* HttpClient::get(const String* url) {
  static const char scheme[] = "http://";
  int hostStart = url->startsWith(scheme, sizeof scheme - 1) ? static_cast<int>(sizeof scheme - 1) : 0;
  int slash = url->indexOf('/', hostStart);
  OwnedString host;
  OwnedString path;
  if (slash >= 0) {
    host.reset(url->substring(hostStart, slash));
    path.reset(url->substring(slash, url->length()));
  } else {
    host.reset(url->substring(hostStart, url->length()));
    path.reset(new String("/"));
  }
  return request(host.get(), m_proxyHost != nullptr ? url : path.get());
}

HttpConnection* HttpClient::request(const String* host, const String* target) {
  auto* socket = m_proxyHost != nullptr ? new Socket(m_proxyHost, m_proxyPort) : new Socket(host, DEFAULT_PORT);
  std::unique_ptr<HttpConnection> connection;
  try {
    connection = std::make_unique<HttpConnection>(socket);
  } catch (...) {
    socket->closeQuietly();
    delete socket;
    throw;
  }
  try {
    LineWriter* writer = connection->getWriter();
    writer->write("GET ", 4);
    writer->write(target->getBytes(), target->length());
    writer->println(" HTTP/1.0");
    writer->write("Host: ", 6);
    writer->println(host);
    writer->write("User-Agent: ", 12);
    writer->println(m_userAgent);
    writer->println("");
    connection->getOutputStream()->flush();
  } catch (...) {
    socket->closeQuietly();
    throw;
  }
  return connection.release();
}

} // namespace tamsa
