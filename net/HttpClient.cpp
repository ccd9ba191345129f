#include "net/HttpClient.h"

#include "lang/Exception.h"
#include "net/HttpException.h"
#include "lang/Messages.h"
#include "net/Socket.h"
#include "platform/api/Kernel.h"

#include <memory>
#include <string>
#include <vector>

namespace tamsa {

const String defaultUserAgent("tamsa/net/HttpClient r1");

namespace {

struct ReleaseString {
  void operator()(String* text) const { text->release(); }
};
using OwnedString = std::unique_ptr<String, ReleaseString>;

constexpr char SCHEME[] = "http://";
constexpr int SCHEME_LENGTH = sizeof SCHEME - 1;
constexpr int MAX_REDIRECTS = 5;

// A connection given up on: its socket closed, then the connection destroyed.
struct CloseConnection {
  void operator()(HttpConnection* connection) const {
    try {
      connection->getInputStream()->close();
    } catch (Exception* failure) {
      delete failure;
    }
    delete connection;
  }
};
using OpenConnection = std::unique_ptr<HttpConnection, CloseConnection>;

std::string textOf(const String* text) {
  return std::string(text->getBytes(), static_cast<std::size_t>(text->length()));
}

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithIgnoringCase(const std::string& text, const char* prefix) {
  for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
    if (i >= text.size() || lowered(text[i]) != prefix[i]) {
      return false;
    }
  }
  return true;
}

// The length of a leading URL scheme ("ftp" in "ftp://..."), its ':' not counted; 0 when none.
std::size_t schemeLength(const std::string& address) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (address.empty() || !letter(address[0])) {
    return 0;
  }
  std::size_t at = 1;
  while (at < address.size() && (letter(address[at]) || (address[at] >= '0' && address[at] <= '9') ||
                                 address[at] == '+' || address[at] == '-' || address[at] == '.')) {
    ++at;
  }
  return at < address.size() && address[at] == ':' ? at : 0;
}

// The page address without its fragment: nothing from '#' on is ever sent.
std::string withoutFragment(const std::string& address) { return address.substr(0, address.find('#')); }

// The host part and the path of an address, split the way get splits it.
void split(const std::string& address, std::string& host, std::string& path) {
  std::size_t hostStart = address.compare(0, SCHEME_LENGTH, SCHEME) == 0 ? SCHEME_LENGTH : 0;
  std::size_t slash = address.find('/', hostStart);
  host = address.substr(hostStart, slash == std::string::npos ? std::string::npos : slash - hostStart);
  path = slash == std::string::npos ? "/" : address.substr(slash);
}

// A host part without its user information ("user:password@"): RFC 9110 has it never sent, and a
// name with it in front would go to the resolver, and so to DNS, credentials and all. A badly
// encoded password may hold '@' itself, so the host follows the last one.
std::string withoutUserinfo(const std::string& host) {
  std::size_t at = host.rfind('@');
  return at == std::string::npos ? host : host.substr(at + 1);
}

// The address as it is sent and shown: no fragment, and for http:// no user information.
std::string sendable(const std::string& address) {
  std::string text = withoutFragment(address);
  if (text.compare(0, SCHEME_LENGTH, SCHEME) != 0) {
    return text;
  }
  std::string host;
  std::string path;
  split(text, host, path);
  std::string bare = withoutUserinfo(host);
  return bare == host ? text : SCHEME + bare + text.substr(SCHEME_LENGTH + host.size());
}

// The end of the words for an https:// address, wherever it came from.
std::string noTls() { return translated("this program has no TLS, so it fetches only http:// pages"); }

[[noreturn]] void refuseTls(const std::string& address) {
  throw new HttpException(translated("the page address %s is an https:// address: %s", {address, noTls()}));
}

// The port after a host part's name: 1 to 65535 in decimal digits.
int portOf(const std::string& host, const std::string& digits) {
  long value = 0;
  bool valid = !digits.empty();
  for (char c : digits) {
    valid = valid && c >= '0' && c <= '9';
    value = valid ? value * 10 + (c - '0') : 0;
    valid = valid && value <= 65535;
  }
  if (!valid || value < 1) {
    throw new HttpException(
        translated("the port in the page address's host \"%s\" is not a number from 1 to 65535", {host}));
  }
  return static_cast<int>(value);
}

// The name and the port of a host part "name", "name:port", "[IPv6]" or "[IPv6]:port" (RFC 3986).
// A bracketed address may carry its zone, "%25" and the zone's name (RFC 6874; a bare '%' is taken
// too): the name is then the address in its brackets, its zone after a plain '%', as the resolver
// reads it (a literal, never a name to look up).
void splitPort(const std::string& host, std::string& name, int& port) {
  if (!host.empty() && host[0] == '[') {
    std::size_t close = host.find(']');
    if (close == std::string::npos || (close + 1 < host.size() && host[close + 1] != ':')) {
      throw new HttpException(translated(
          "the page address's host \"%s\" is not an IPv6 address in brackets, with or without a port", {host}));
    }
    name = host.substr(0, close + 1);
    std::size_t zone = name.find("%25");
    if (zone != std::string::npos) {
      name.erase(zone + 1, 2);
    }
    port = close + 1 < host.size() ? portOf(host, host.substr(close + 2)) : HttpClient::DEFAULT_PORT;
    return;
  }
  std::size_t colon = host.rfind(':');
  if (colon == std::string::npos) {
    name = host;
    port = HttpClient::DEFAULT_PORT;
    return;
  }
  port = portOf(host, host.substr(colon + 1));
  name = host.substr(0, colon);
}

// A path with its "." and ".." segments taken out, as a relative reference is resolved: "/a/b/../c"
// is "/a/c", and ".." above the root stays at the root.
std::string withoutDotSegments(const std::string& path) {
  std::vector<std::string> segments;
  bool endsInDirectory = false;
  for (std::size_t start = 1;;) {
    std::size_t slash = path.find('/', start);
    std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    bool last = slash == std::string::npos;
    if (segment == "." || segment == "..") {
      if (segment == ".." && !segments.empty()) {
        segments.pop_back();
      }
      endsInDirectory = last;
    } else {
      segments.push_back(segment);
      endsInDirectory = false;
    }
    if (last) {
      break;
    }
    start = slash + 1;
  }
  std::string result;
  for (const std::string& segment : segments) {
    result += "/" + segment;
  }
  return endsInDirectory || result.empty() ? result + "/" : result;
}

// Where a redirect's Location leads from the address it answered: an absolute http:// address, or
// a reference relative to that address. False for a Location of another scheme.
bool resolve(const std::string& base, const std::string& location, std::string& next) {
  std::size_t scheme = schemeLength(location);
  if (scheme > 0) {
    if (!startsWithIgnoringCase(location, SCHEME)) {
      return false;
    }
    next = SCHEME + location.substr(SCHEME_LENGTH);
    return true;
  }
  if (location.compare(0, 2, "//") == 0) {
    next = "http:" + location;
    return true;
  }
  std::string host;
  std::string path;
  split(base, host, path);
  std::string reference = location;
  if (location[0] == '?') {
    reference = path.substr(0, path.find('?')) + location;
  } else if (location[0] != '/') {
    std::string directory = path.substr(0, path.find('?'));
    reference = directory.substr(0, directory.rfind('/') + 1) + location;
  }
  std::size_t query = reference.find('?');
  next = SCHEME + host + withoutDotSegments(reference.substr(0, query)) +
         (query == std::string::npos ? "" : reference.substr(query));
  return true;
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// "404 Not Found" of "HTTP/1.1 404 Not Found".
std::string statusOf(const std::string& statusLine) { return statusLine.substr(statusLine.find(' ') + 1); }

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
  std::string address = sendable(textOf(url));
  if (startsWithIgnoringCase(address, "https://")) {
    refuseTls(address);
  }
  std::string host;
  std::string path;
  split(address, host, path);
  bool http = address.compare(0, SCHEME_LENGTH, SCHEME) == 0;
  if (m_proxyHost == nullptr && !http && schemeLength(address) > 0 && schemeLength(address) + 1 == host.size() &&
      path.compare(0, 2, "//") == 0) {
    throw new HttpException(translated("the page address %s is not an http:// address", {address}));
  }
  if (m_proxyHost != nullptr && http) {
    // The proxy connects to the port; a port it could not use is said here, in the same words as
    // for a direct fetch.
    std::string name;
    int port = 0;
    splitPort(host, name, port);
  }
  OwnedString hostText(new String(host.data(), 0, static_cast<int>(host.size())));
  const std::string& target = m_proxyHost != nullptr ? address : path;
  OwnedString targetText(new String(target.data(), 0, static_cast<int>(target.size())));
  return request(hostText.get(), targetText.get());
}

HttpConnection* HttpClient::fetch(const String* url) {
  struct InFetch {
    explicit InFetch(HttpClient& client) : client(client) {
      client.m_inFetch = true;
      client.m_fetchDeadline = GetTickCount() + static_cast<DWORD>(client.m_fetchTimeout);
    }
    ~InFetch() { client.m_inFetch = false; }
    HttpClient& client;
  } inFetch(*this);
  std::string address = sendable(textOf(url));
  for (int redirects = 0;; ++redirects) {
    OwnedString current(new String(address.data(), 0, static_cast<int>(address.size())));
    OpenConnection connection(get(current.get()));
    HttpResponseStream* response = connection->getResponse();
    response->readHead();
    int status = response->getStatus();
    if (status < 0 || (status >= 200 && status <= 299)) {
      return connection.release();
    }
    std::string sender;
    if (m_proxyHost != nullptr) {
      sender = translated("the proxy %s", {textOf(m_proxyHost) + ":" + std::to_string(m_proxyPort)});
    } else {
      std::string host;
      std::string path;
      split(address, host, path);
      sender = translated("the page server %s", {host});
    }
    std::string answer =
        translated("%s answered \"%s\" for %s", {sender, statusOf(response->getStatusLine()), address});
    if (!isRedirect(status)) {
      throw new HttpException(answer);
    }
    const std::string* location = response->getLocation();
    if ((location == nullptr || location->empty()) && response->isHeadCut()) {
      throw new HttpException(translated(
          "%s, a redirect whose header runs past the 64 KiB the program reads, with no Location in them", {answer}));
    }
    if (location == nullptr || location->empty()) {
      throw new HttpException(translated("%s, a redirect without a Location", {answer}));
    }
    if (redirects == MAX_REDIRECTS) {
      throw new HttpException(translated("%s, its %sth redirect; the program follows at most %s",
                                         {answer, std::to_string(MAX_REDIRECTS + 1), std::to_string(MAX_REDIRECTS)}));
    }
    for (char c : *location) {
      // A Location goes into the next request line: blanks or control bytes there would change
      // what that request says.
      if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) {
        throw new HttpException(
            translated("%s, a redirect to \"%s\", which is not a usable address", {answer, *location}));
      }
    }
    std::string next;
    if (startsWithIgnoringCase(*location, "https://")) {
      throw new HttpException(
          translated("%s, a redirect to %s, which is an https:// address: %s", {answer, *location, noTls()}));
    }
    if (!resolve(address, *location, next)) {
      throw new HttpException(translated("%s, a redirect to %s, which is not an http:// address", {answer, *location}));
    }
    address = sendable(next);
  }
}

HttpConnection* HttpClient::request(const String* host, const String* target) {
  const DWORD deadline = m_inFetch ? m_fetchDeadline : GetTickCount() + static_cast<DWORD>(m_fetchTimeout);
  Socket* socket;
  if (m_proxyHost != nullptr) {
    std::string proxy = withoutUserinfo(textOf(m_proxyHost));
    OwnedString proxyText(new String(proxy.data(), 0, static_cast<int>(proxy.size())));
    socket = new Socket(proxyText.get(), m_proxyPort, deadline);
  } else {
    std::string name;
    int port = DEFAULT_PORT;
    splitPort(withoutUserinfo(textOf(host)), name, port);
    OwnedString nameText(new String(name.data(), 0, static_cast<int>(name.size())));
    socket = new Socket(nameText.get(), port, deadline);
  }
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
