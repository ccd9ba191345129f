// The HTTP response path over arbitrary bytes: a loopback server answers the client's request
// with the input, sent in pieces of a chosen size, then ends the connection with a close (FIN)
// or a reset (RST). The real client, socket, buffered stream, line reader and mirror-list parser
// read it, as the measurement pass does. After a close the rows must be exactly the ones a plain
// model takes from the same bytes, unless the response's header declares a Content-Length that its
// body falls short of: then, as after a reset, they must be a leading run of them, followed by an
// IOException and nothing else. The page address is part of the input too, and the request
// the server received must be the one a model of the address rules gives for it.
//
// Input: 1 byte of flags (bit 0: reset, bits 1-7: piece size, 0 = all at once), 1 byte n, n bytes
// of page address (CR and LF dropped, as no settings line can hold them; n = 0: a fixed address),
// then the response.

#include "app/MirrorListParser.h"
#include "lang/IOException.h"
#include "net/HttpClient.h"
#include "net/HttpConnection.h"
#include "tests/fuzz/mirror-list/PageModel.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr char DEFAULT_URL[] = "http://mirrors.zarnok.example/downloadsite.html";

// True when the response's header (the lines before the first empty one) has a Content-Length
// line whose number is more than the body that follows the header (none, when the header never
// ends): the client's rules for that line
// are a case-blind name, blanks around the digits, nothing else, lines of at most 256 bytes.
bool declaresMoreThanItsBody(const std::uint8_t* data, std::size_t size) {
  const std::string name = "content-length:";
  std::size_t start = 0;
  long long declared = -1;
  while (start < size) {
    const std::uint8_t* end = static_cast<const std::uint8_t*>(std::memchr(data + start, '\n', size - start));
    if (end == nullptr) {
      break;
    }
    std::string line(reinterpret_cast<const char*>(data + start), end - (data + start));
    start = end - data + 1;
    if (line.size() > 256) {
      continue;
    }
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.empty()) {
      return declared >= 0 && static_cast<long long>(size - start) < declared;
    }
    if (line.size() <= name.size()) {
      continue;
    }
    bool named = true;
    for (std::size_t i = 0; i < name.size() && named; ++i) {
      named = std::tolower(static_cast<unsigned char>(line[i])) == name[i];
    }
    std::size_t at = name.size();
    while (named && at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    long long number = 0;
    bool digits = false;
    for (; named && at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])); ++at) {
      number = number * 10 + (line[at] - '0');
      digits = true;
      named = number <= (1LL << 50);
    }
    while (named && at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (named && digits && at == line.size()) {
      declared = number;
    }
  }
  // Cut before the header ended: whatever length it declared, no body byte came.
  return declared > 0;
}

// The request a client with a proxy sends for the address: the whole address as the target, and
// as the Host the part after a leading "http://" up to the first '/' after it.
std::string expectedRequest(const std::string& url) {
  std::size_t hostStart = url.compare(0, 7, "http://") == 0 ? 7 : 0;
  std::size_t slash = url.find('/', hostStart);
  std::string host = url.substr(hostStart, slash == std::string::npos ? std::string::npos : slash - hostStart);
  return "GET " + url + " HTTP/1.0\r\nHost: " + host + "\r\nUser-Agent: tamsa/net/HttpClient r1\r\n\r\n";
}

// Serves one connection per input, on its own thread: reads the request head, then answers with
// the current input.
class Server {
public:
  Server() {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    model::check(m_listener >= 0 && bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 listen(m_listener, 4) == 0 &&
                 getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    m_port = ntohs(address.sin_port);
    std::thread([this] { serve(); }).detach();
  }

  int port() const { return m_port; }

  // The input for the next connection.
  void answerWith(const std::uint8_t* data, std::size_t size, int piece, bool reset) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_answer.assign(reinterpret_cast<const char*>(data), size);
    m_piece = piece;
    m_reset = reset;
    m_served = false;
  }

  // The request head of the last connection, once it has been answered.
  std::string request() {
    std::unique_lock<std::mutex> guard(m_mutex);
    m_changed.wait(guard, [this] { return m_served; });
    return m_request;
  }

private:
  void serve() {
    for (;;) {
      int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) {
        continue;
      }
      std::string request;
      char chunk[512];
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t received = recv(connection, chunk, sizeof chunk, 0);
        if (received <= 0) {
          break;
        }
        request.append(chunk, static_cast<std::size_t>(received));
      }
      std::string answer;
      int piece;
      bool reset;
      {
        std::lock_guard<std::mutex> guard(m_mutex);
        answer = m_answer;
        piece = m_piece;
        reset = m_reset;
      }
      int yes = 1;
      setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
      for (std::size_t sent = 0; sent < answer.size();) {
        std::size_t count = piece > 0 && static_cast<std::size_t>(piece) < answer.size() - sent ? piece : answer.size() - sent;
        ssize_t done = send(connection, answer.data() + sent, count, MSG_NOSIGNAL);
        if (done <= 0) {
          break;
        }
        sent += static_cast<std::size_t>(done);
      }
      if (reset) {
        linger abortive{1, 0};
        setsockopt(connection, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
      }
      close(connection);
      std::lock_guard<std::mutex> guard(m_mutex);
      m_request = request;
      m_served = true;
      m_changed.notify_all();
    }
  }

  int m_listener = -1;
  int m_port = 0;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::string m_answer;
  int m_piece = 0;
  bool m_reset = false;
  bool m_served = false;
  std::string m_request;
};

std::string text(const std::unique_ptr<tamsa::String>& field) {
  model::check(field != nullptr);
  return std::string(field->getBytes(), static_cast<std::size_t>(field->length()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Server server;
  static const tamsa::String proxyHost("127.0.0.1");
  if (size < 2 || size - 2 < data[1]) {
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
  size -= 2 + data[1];
  data += 2 + data[1];
  server.answerWith(data, size, piece, reset);

  tamsa::HttpClient client(nullptr, &proxyHost, server.port());
  std::unique_ptr<tamsa::String> url(new tamsa::String(address.data(), 0, static_cast<int>(address.size())));
  std::unique_ptr<tamsa::HttpConnection> page(client.get(url.get()));
  std::vector<model::Site> expected = model::sites(data, size);
  std::size_t row = 0;
  bool failed = false;
  try {
    zarnok::MirrorListParser parser(page->getReader());
    while (std::optional<zarnok::MirrorSite> site = parser.next()) {
      model::check(row < expected.size());
      model::Site got{text(site->name), text(site->abbreviation), text(site->address)};
      model::check(got == expected[row]);
      ++row;
    }
  } catch (tamsa::IOException* exception) {
    std::unique_ptr<tamsa::IOException> owned(exception);
    failed = true;
  }
  page->getInputStream()->close();
  page.reset();
  model::check(server.request() == expectedRequest(address));
  // A reset may come before or after the last bytes are read; a close fails the read exactly when
  // the body is shorter than its declared length.
  model::check(reset || failed == declaresMoreThanItsBody(data, size));
  model::check(failed ? row <= expected.size() : row == expected.size());
  return 0;
}
