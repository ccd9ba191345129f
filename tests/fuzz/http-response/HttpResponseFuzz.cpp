// The page fetch over arbitrary bytes: a loopback server, used as the client's proxy, answers each
// request with the next of the responses in the input (the last one again for every request after
// it), sent in pieces of a chosen size, then ends the connection with a close (FIN) or a reset
// (RST). The real client follows the statuses and redirects, and the real socket, buffered stream,
// line reader and mirror-list parser read the page, as the measurement pass does. A plain model of
// the rules says, for the same input, which requests the server must have received, whether the
// fetch fails (HttpException), and which rows the page gives: exactly those, after a close, unless
// the page's header declares a Content-Length its body falls short of, when they must be a leading
// run of them followed by an IOException. After a reset only the first request and a leading run
// of rows are checked, as a reset may cut any response short.
//
// Input: 1 byte of flags (bit 0: reset, bits 1-7: piece size, 0 = all at once), 1 byte n, n bytes
// of page address (CR and LF dropped, as no settings line can hold them; n = 0: a fixed address),
// 1 byte r (r & 7, at most 6: responses before the last), r times a 2-byte big-endian length and
// that many bytes (fewer at the end of the input), then the last response.

#include "app/MirrorListParser.h"
#include "lang/IOException.h"
#include "net/HttpClient.h"
#include "net/HttpConnection.h"
#include "net/HttpException.h"
#include "tests/fuzz/mirror-list/PageModel.h"
#include "tests/support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char DEFAULT_URL[] = "http://mirrors.zarnok.example/downloadsite.html";

bool namedAs(const std::string& line, const std::string& name) {
  if (line.size() < name.size()) {
    return false;
  }
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) {
      return false;
    }
  }
  return true;
}

// What the page reader sees of a response: the bytes up to the end of the body its header
// declares, and whether the connection ended before that end. The header is the lines before the
// first empty one; its Content-Length line (case-blind name, blanks around the digits, nothing
// else, lines of at most 256 bytes, the last such line counting) gives the body's length.
struct Page {
  std::string bytes;
  bool cutShort = false; // the reader fails: the body falls short, or the framing cannot be read
};

// The value of a Content-Length line: the name, blanks, digits (at most 2^50), blanks, nothing
// else; -1 for any other line.
long long contentLength(const std::string& line) {
  const std::string name = "content-length:";
  if (!namedAs(line, name) || line.size() <= name.size()) {
    return -1;
  }
  std::size_t at = name.size();
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
    ++at;
  }
  long long number = 0;
  bool digits = false;
  for (; at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])); ++at) {
    number = number * 10 + (line[at] - '0');
    digits = true;
    if (number > (1LL << 50)) {
      return -1;
    }
  }
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
    ++at;
  }
  return digits && at == line.size() ? number : -1;
}

Page pageOf(const std::string& response) {
  std::size_t start = 0;
  long long declared = -1;
  while (start < response.size()) {
    std::size_t end = response.find('\n', start);
    if (end == std::string::npos) {
      break;
    }
    std::string line = response.substr(start, end - start);
    start = end + 1;
    if (line.size() > 256) {
      continue;
    }
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.empty()) {
      if (declared < 0) {
        return {response, false};
      }
      long long body = static_cast<long long>(response.size() - start);
      return {response.substr(0, start + static_cast<std::size_t>(std::min(body, declared))), body < declared};
    }
    if (long long number = contentLength(line); number >= 0) {
      declared = number;
    }
  }
  // Cut before the header ended: whatever length it declared, no body byte came.
  return {response, declared > 0};
}

// RFC 9112 for an answer with a status line (one that starts with "HTTP/"), to the client's
// HTTP/1.0 request: a Transfer-Encoding line in its header (any length, name case-blind) cannot
// be, and two Content-Length lines that count (as above) must not differ. Either makes the reader
// fail on that line.
bool unreadable(const std::string& response) {
  if (response.compare(0, 5, "HTTP/") != 0) {
    return false;
  }
  long long declared = -1;
  for (std::size_t start = 0; start < response.size();) {
    std::size_t end = response.find('\n', start);
    if (end == std::string::npos) {
      return false;
    }
    std::string line = response.substr(start, end - start);
    start = end + 1;
    bool tooLong = line.size() > 256;
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (namedAs(line, "transfer-encoding:")) {
      return true;
    }
    if (line.empty() && !tooLong) {
      return false;
    }
    long long length = tooLong ? -1 : contentLength(line);
    if (length >= 0 && declared >= 0 && length != declared) {
      return true;
    }
    if (length >= 0) {
      declared = length;
    }
  }
  return false;
}

// The status and the Location of a response: a first line "HTTP/d+.d+ ddd" (then the end or a
// blank) that ends within 1024 bytes, or the whole response when shorter and without a line end;
// then header lines up to an empty one, read within the first 64 KiB; the last Location line
// counts, blanks around its value removed.
struct Head {
  int status = -1;
  bool hasLocation = false;
  std::string location;
};

std::string withoutCr(std::string line) {
  if (!line.empty() && line.back() == '\r') {
    line.pop_back();
  }
  return line;
}

Head headOf(const std::string& response) {
  Head head;
  std::size_t newline = response.find('\n');
  std::string first;
  if (newline != std::string::npos && newline < 1024) {
    first = withoutCr(response.substr(0, newline));
  } else if (newline == std::string::npos && response.size() < 1024) {
    first = withoutCr(response);
  } else {
    return head;
  }
  std::size_t at = 5;
  auto digits = [&] {
    std::size_t from = at;
    while (at < first.size() && std::isdigit(static_cast<unsigned char>(first[at]))) {
      ++at;
    }
    return at > from;
  };
  if (first.compare(0, 5, "HTTP/") != 0 || !digits() || at >= first.size() || first[at++] != '.' || !digits() ||
      at >= first.size() || first[at++] != ' ' || first.size() < at + 3) {
    return head;
  }
  for (std::size_t i = at; i < at + 3; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(first[i]))) {
      return head;
    }
  }
  if (first.size() > at + 3 && first[at + 3] != ' ' && first[at + 3] != '\t') {
    return head;
  }
  head.status = std::stoi(first.substr(at, 3));
  std::size_t start = newline + 1;
  while (newline != std::string::npos && start < response.size()) {
    std::size_t end = response.find('\n', start);
    if (end == std::string::npos || end >= 64 * 1024) {
      break;
    }
    std::string line = withoutCr(response.substr(start, end - start));
    start = end + 1;
    if (line.empty()) {
      break;
    }
    if (namedAs(line, "location:")) {
      std::string value = line.substr(9);
      std::size_t begin = value.find_first_not_of(" \t");
      value = begin == std::string::npos ? "" : value.substr(begin, value.find_last_not_of(" \t") - begin + 1);
      head.location = value;
      head.hasLocation = true;
    }
  }
  return head;
}

struct Address {
  std::string host;
  std::string path;
};

Address split(const std::string& url) {
  std::size_t hostStart = url.compare(0, 7, "http://") == 0 ? 7 : 0;
  std::size_t slash = url.find('/', hostStart);
  if (slash == std::string::npos) {
    return {url.substr(hostStart), "/"};
  }
  return {url.substr(hostStart, slash - hostStart), url.substr(slash)};
}

// An http:// URL is sent, and shown, without the user information of its host part: what stands
// up to the host part's last '@' is dropped (RFC 9110 has it never sent).
std::string withoutUserinfo(const std::string& url) {
  if (url.compare(0, 7, "http://") != 0) {
    return url;
  }
  std::string host = split(url).host;
  std::size_t at = host.rfind('@');
  return at == std::string::npos ? url : "http://" + host.substr(at + 1) + url.substr(7 + host.size());
}

// A port as a host part may end in: 1 to 65535 in decimal digits.
bool validPort(const std::string& port) {
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  std::size_t nonZero = port.find_first_not_of('0');
  return nonZero != std::string::npos && port.size() - nonZero <= 5 && std::stol(port.substr(nonZero)) <= 65535;
}

// Whether a client with a proxy sends a request for the URL at all: not for https://, and not for
// an http:// URL whose host part ends in a ':' with anything but a port of 1 to 65535. A host part
// that starts with '[' is an IPv6 address in brackets (RFC 3986; a zone inside, RFC 6874, is the
// proxy's business): it needs its ']', then nothing or ':' and a port.
bool sendable(const std::string& url) {
  if (namedAs(url, "https://")) {
    return false;
  }
  if (url.compare(0, 7, "http://") != 0) {
    return true;
  }
  std::string host = split(url).host;
  if (!host.empty() && host[0] == '[') {
    std::size_t close = host.find(']');
    if (close == std::string::npos) {
      return false;
    }
    return close + 1 == host.size() || (host[close + 1] == ':' && validPort(host.substr(close + 2)));
  }
  std::size_t colon = host.rfind(':');
  return colon == std::string::npos || validPort(host.substr(colon + 1));
}

// The request the client sends through a proxy: the whole URL as the target, its host part as Host.
std::string requestFor(const std::string& url) {
  return "GET " + url + " HTTP/1.0\r\nHost: " + split(url).host + "\r\nUser-Agent: tamsa/net/HttpClient r1\r\n\r\n";
}

// Where a redirect goes: an absolute http:// address (scheme in any case), "//host/path", or a
// reference against the address answered. Empty for a Location that cannot be followed.
std::string target(const std::string& base, const std::string& location) {
  if (location.empty()) {
    return "";
  }
  for (char c : location) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) {
      return "";
    }
  }
  std::size_t colon = location.find(':');
  bool scheme = colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(location[0]));
  for (std::size_t i = 1; scheme && i < colon; ++i) {
    char c = location[i];
    scheme = std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  }
  if (scheme) {
    return namedAs(location, "http://") ? "http://" + location.substr(7) : "";
  }
  if (location.compare(0, 2, "//") == 0) {
    return "http:" + location;
  }
  Address from = split(base);
  std::string path = from.path.substr(0, from.path.find('?'));
  std::string merged = location[0] == '/'   ? location
                       : location[0] == '?' ? path + location
                                            : path.substr(0, path.rfind('/') + 1) + location;
  std::size_t query = merged.find('?');
  std::string tail = query == std::string::npos ? "" : merged.substr(query);
  // Dot segments go as a reference resolver removes them: the input buffer's rules, one by one.
  std::string input = merged.substr(0, query);
  std::string output;
  while (!input.empty()) {
    if (input.compare(0, 3, "/./") == 0) {
      input.erase(0, 2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.compare(0, 4, "/../") == 0 || input == "/..") {
      input = input == "/.." ? "/" : input.substr(3);
      std::size_t cut = output.rfind('/');
      output.erase(cut == std::string::npos ? 0 : cut);
    } else {
      std::size_t next = input.find('/', 1);
      output += input.substr(0, next);
      input.erase(0, next == std::string::npos ? input.size() : next);
    }
  }
  return "http://" + from.host + output + tail;
}

// What the model expects of one input.
struct Outcome {
  std::vector<std::string> requests;
  bool fetchFails = false;
  Page page;
};

Outcome expected(std::string url, const std::vector<std::string>& responses) {
  Outcome outcome;
  for (std::size_t hop = 0;; ++hop) {
    url = withoutUserinfo(url.substr(0, url.find('#')));
    if (!sendable(url)) {
      outcome.fetchFails = true;
      return outcome;
    }
    outcome.requests.push_back(requestFor(url));
    const std::string& response = responses[std::min(hop, responses.size() - 1)];
    Head head = headOf(response);
    if (head.status < 0 || (head.status >= 200 && head.status <= 299)) {
      outcome.page = pageOf(response);
      outcome.page.cutShort = outcome.page.cutShort || unreadable(response);
      return outcome;
    }
    bool redirect =
        head.status == 301 || head.status == 302 || head.status == 303 || head.status == 307 || head.status == 308;
    std::string next = redirect && head.hasLocation && hop < 5 ? target(url, head.location) : "";
    if (next.empty()) {
      outcome.fetchFails = true;
      return outcome;
    }
    url = next;
  }
}

// What the loopback server answers for the current input: its connections from `first` on get the
// responses in turn (the last one again for any further connection), sent in pieces of `piece`
// bytes and ended with a reset when asked.
struct Answers {
  std::mutex mutex;
  std::vector<std::string> responses{""};
  int piece = 0;
  bool reset = false;
  std::size_t first = 0;
};

// Reads the request head (so that it is recorded before it is answered), then answers it.
support::LoopbackServer::Behaviour answering(Answers& answers) {
  return [&answers](support::LoopbackServer::Connection& connection) {
    connection.readRequestHead();
    std::string answer;
    int piece;
    bool reset;
    {
      std::lock_guard<std::mutex> guard(answers.mutex);
      std::size_t index = connection.number() - answers.first;
      answer = answers.responses[std::min(index, answers.responses.size() - 1)];
      piece = answers.piece;
      reset = answers.reset;
    }
    connection.send(answer, piece > 0 ? static_cast<std::size_t>(piece) : 0);
    if (reset) {
      connection.reset();
    }
  };
}

std::string text(const std::unique_ptr<tamsa::String>& field) {
  model::check(field != nullptr);
  return std::string(field->getBytes(), static_cast<std::size_t>(field->length()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Answers answers;
  static support::LoopbackServer server(support::LoopbackServer::OneAtATime{answering(answers)});
  static const tamsa::String proxyHost("127.0.0.1");
  // The input ends only once the server has served its connections to their end, so that no
  // thread of the server still holds a copy of a response when libFuzzer looks for leaks.
  struct ServedToTheEnd {
    ~ServedToTheEnd() { server.waitUntilServed(10000); }
  } servedToTheEnd;
  if (size < 3 || size - 3 < data[1]) {
    return 0;
  }
  bool reset = (data[0] & 1) != 0;
  int piece = data[0] >> 1;
  std::string address;
  for (std::size_t index = 0; index < data[1]; ++index) {
    char c = static_cast<char>(data[2 + index]);
    if (c != '\r' && c != '\n') {
      address.push_back(c);
    }
  }
  if (data[1] == 0) {
    address = DEFAULT_URL;
  }
  const std::uint8_t* at = data + 2 + data[1];
  const std::uint8_t* end = data + size;
  int earlier = std::min(*at++ & 7, 6);
  std::vector<std::string> responses;
  for (int index = 0; index < earlier && end - at >= 2; ++index) {
    std::size_t length = std::min<std::size_t>((at[0] << 8) | at[1], static_cast<std::size_t>(end - at - 2));
    responses.emplace_back(reinterpret_cast<const char*>(at + 2), length);
    at += 2 + length;
  }
  responses.emplace_back(reinterpret_cast<const char*>(at), static_cast<std::size_t>(end - at));
  // Each input's requests are its own: those of earlier inputs are dropped, so that memory stays flat.
  server.forgetRequests();
  std::size_t firstConnection = server.connections();
  {
    std::lock_guard<std::mutex> guard(answers.mutex);
    answers.responses = responses;
    answers.piece = piece;
    answers.reset = reset;
    answers.first = firstConnection;
  }
  Outcome model = expected(address, responses);

  tamsa::HttpClient client(nullptr, &proxyHost, server.port());
  std::unique_ptr<tamsa::String> url(new tamsa::String(address.data(), 0, static_cast<int>(address.size())));
  std::unique_ptr<tamsa::HttpConnection> page;
  bool fetchFailed = false;
  bool readFailed = false;
  try {
    page.reset(client.fetch(url.get()));
  } catch (tamsa::HttpException* exception) {
    std::unique_ptr<tamsa::HttpException> owned(exception);
    fetchFailed = true;
  } catch (tamsa::IOException* exception) {
    // Only a reset can fail a fetch other than with the fetch's own reasons.
    std::unique_ptr<tamsa::IOException> owned(exception);
    model::check(reset);
    fetchFailed = true;
  }
  std::vector<model::Site> rows =
      model::sites(reinterpret_cast<const std::uint8_t*>(model.page.bytes.data()), model.page.bytes.size());
  std::vector<model::Site> got;
  if (page) {
    try {
      zarnok::MirrorListParser parser(page->getReader());
      while (std::optional<zarnok::MirrorSite> site = parser.next()) {
        got.push_back({text(site->name), text(site->abbreviation), text(site->address)});
      }
    } catch (tamsa::IOException* exception) {
      std::unique_ptr<tamsa::IOException> owned(exception);
      readFailed = true;
    }
    page->getInputStream()->close();
    page.reset();
  }
  bool leadingRun = got.size() <= rows.size() && std::equal(got.begin(), got.end(), rows.begin());
  std::vector<std::string> requests = server.requests(firstConnection);
  if (reset) {
    // A reset may cut any response short, and so change what follows from it; the first request
    // is the same, and a page reached by as many requests is the model's, perhaps cut short.
    model::check(model.requests.empty() ? requests.empty() : !requests.empty() && requests[0] == model.requests[0]);
    model::check(requests.size() <= 6);
    model::check(requests.size() != model.requests.size() || fetchFailed || leadingRun);
    return 0;
  }
  model::check(requests == model.requests);
  model::check(fetchFailed == model.fetchFails);
  if (!fetchFailed) {
    model::check(readFailed == model.page.cutShort);
    model::check(readFailed ? leadingRun : got == rows);
  }
  return 0;
}
