/*
 * Listens on a socket, accepts on a thread of its own and runs a behaviour on each accepted
 * connection, while the test's thread asks for what was read. Connection numbers tie the two sides
 * together: acceptLoop() adds a record under m_mutex, the Connection fills it in through record(),
 * and request() waits on m_changed for it. The wake pipe is polled beside the sockets, so that one
 * byte from the destructor ends the waits for connections and peers.
 */
#include "tests/support/LoopbackServer.h"

#include <algorithm>

#include "tools/icmp-responder/ResponderProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>

namespace support {

bool inPrivateNetwork() { return fixture::inPrivateNetworkNamespace(); }

int listenOn(const char* address, int port, int backlog) {
  sockaddr_in6 where6{};
  if (inet_pton(AF_INET6, address, &where6.sin6_addr) == 1) {
    int listener = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    where6.sin6_family = AF_INET6;
    where6.sin6_port = htons(static_cast<uint16_t>(port));
    // IPV6_V6ONLY has to be set before bind. It keeps the socket to IPv6, so that another listener
    // can have the same port number on IPv4.
    if (listener < 0 || setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes) != 0 ||
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        bind(listener, reinterpret_cast<sockaddr*>(&where6), sizeof where6) != 0 || listen(listener, backlog) != 0) {
      if (listener >= 0) {
        close(listener);
      }
      return -1;
    }
    return listener;
  }
  int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    return -1;
  }
  int yes = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in where{};
  where.sin_family = AF_INET;
  where.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, address, &where.sin_addr) != 1 ||
      bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || listen(listener, backlog) != 0) {
    close(listener);
    return -1;
  }
  return listener;
}

// --- Connection -----------------------------------------------------------------------------------

LoopbackServer::Connection::Connection(LoopbackServer& server, int descriptor, std::size_t number)
    : m_server(server), m_descriptor(descriptor), m_number(number) {}

LoopbackServer::Connection::~Connection() {
  settle();
  if (m_descriptor >= 0) {
    close(m_descriptor);
  }
}

// Completes the record with an empty request when the behaviour sends, waits or ends without
// reading first, so that request() need not sit out its time limit. Only the first of settle() and
// readRequestHead() writes the record.
void LoopbackServer::Connection::settle() {
  if (!m_settled) {
    m_settled = true;
    m_server.record(m_number, "");
  }
}

std::string LoopbackServer::Connection::readRequestHead() {
  std::string request;
  char chunk[4096];
  // The end of the header block can arrive split over two reads, so the search covers all the text
  // gathered so far and not just the last chunk.
  while (request.find("\r\n\r\n") == std::string::npos) {
    pollfd entries[2] = {{m_descriptor, POLLIN, 0}, {m_server.m_wake[0], POLLIN, 0}};
    int ready = poll(entries, 2, 10000);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    // A wake-up wins over bytes that arrived at the same time. Whatever was read by then is still
    // recorded and returned, even without its blank line.
    if (ready <= 0 || entries[1].revents != 0) {
      break;
    }
    ssize_t received = recv(m_descriptor, chunk, sizeof chunk, 0);
    if (received <= 0) {
      break;
    }
    request.append(chunk, static_cast<std::size_t>(received));
  }
  // A second head read on the same connection is returned to the behaviour but does not replace
  // the recorded one.
  if (!m_settled) {
    m_settled = true;
    m_server.record(m_number, request);
  }
  return request;
}

bool LoopbackServer::Connection::send(std::string_view bytes, std::size_t piece) {
  settle();
  // Without TCP_NODELAY the kernel could hold back a small piece and join it with the next. With
  // piece 4, ten bytes go out in sends of 4, 4 and 2.
  if (piece > 0) {
    int yes = 1;
    setsockopt(m_descriptor, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  }
  for (std::size_t sent = 0; sent < bytes.size();) {
    std::size_t count = bytes.size() - sent;
    if (piece > 0 && piece < count) {
      count = piece;
    }
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would by default end the whole test process.
    ssize_t done = ::send(m_descriptor, bytes.data() + sent, count, MSG_NOSIGNAL);
    if (done < 0 && errno == EINTR) {
      continue;
    }
    if (done <= 0) {
      return false;
    }
    sent += static_cast<std::size_t>(done);
  }
  return true;
}

bool LoopbackServer::Connection::pause(int milliseconds) {
  settle();
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    // The remaining time is worked out anew on each round, so that a signal interrupting poll does
    // not lengthen the pause.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      return true;
    }
    // POLLIN is not asked for on the connection, so bytes from the client do not cut the pause
    // short; POLLRDHUP reports that the peer has closed its sending side.
    pollfd entries[2] = {{m_descriptor, POLLRDHUP, 0}, {m_server.m_wake[0], POLLIN, 0}};
    int ready = poll(entries, 2, static_cast<int>(left));
    if (ready > 0) {
      return false;
    }
  }
}

void LoopbackServer::Connection::holdOpen() {
  settle();
  pollfd entries[2] = {{m_descriptor, POLLRDHUP, 0}, {m_server.m_wake[0], POLLIN, 0}};
  while (poll(entries, 2, -1) < 0 && errno == EINTR) {
  }
}

void LoopbackServer::Connection::reset() {
  settle();
  // Lingering switched on with a time of zero makes close() drop unsent data and send a reset. The
  // descriptor then becomes -1 so that the destructor does not close that number again.
  linger abortive{1, 0};
  setsockopt(m_descriptor, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
  close(m_descriptor);
  m_descriptor = -1;
}

// --- Behaviours -----------------------------------------------------------------------------------

LoopbackServer::Behaviour LoopbackServer::silent() {
  return [](Connection& connection) { connection.holdOpen(); };
}

LoopbackServer::Behaviour LoopbackServer::closeAtOnce() {
  return [](Connection&) {};
}

LoopbackServer::Behaviour LoopbackServer::greeting(std::string text) {
  return [text = std::move(text)](Connection& connection) { connection.send(text); };
}

LoopbackServer::Behaviour LoopbackServer::greetingAfter(int milliseconds, std::string text) {
  return [milliseconds, text = std::move(text)](Connection& connection) {
    connection.pause(milliseconds);
    connection.send(text);
  };
}

LoopbackServer::Behaviour LoopbackServer::http(std::string response) {
  return [response = std::move(response)](Connection& connection) {
    connection.readRequestHead();
    connection.send(response);
  };
}

LoopbackServer::Behaviour LoopbackServer::page(std::string html) {
  // There is no Content-Length: under HTTP/1.0 the close that follows the behaviour marks the end
  // of the page.
  return http("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n" + html);
}

LoopbackServer::Behaviour LoopbackServer::file(std::string path) {
  return [path = std::move(path)](Connection& connection) {
    connection.readRequestHead();
    bool open = connection.send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n");
    std::ifstream file(path, std::ios::binary);
    std::vector<char> piece(1 << 20);
    // The last read comes up short and puts the stream in a failed state, but its gcount() bytes
    // are still sent before the loop ends. A file of 2.5 MiB goes out as two full pieces and a
    // half one. A client that leaves ends the loop through open.
    while (open && file) {
      file.read(piece.data(), static_cast<std::streamsize>(piece.size()));
      open = connection.send(std::string_view(piece.data(), static_cast<std::size_t>(file.gcount())));
    }
  };
}

// --- The server -----------------------------------------------------------------------------------

LoopbackServer::LoopbackServer(Behaviour every) : LoopbackServer("127.0.0.1", 0, std::move(every)) {}

LoopbackServer::LoopbackServer(OneAtATime serial) : m_oneAtATime(true) {
  m_behaviours.push_back(std::move(serial.every));
  start("127.0.0.1", 0);
}

LoopbackServer::LoopbackServer(const char* address, int port, Behaviour every) {
  m_behaviours.push_back(std::move(every));
  start(address, port);
}

LoopbackServer::LoopbackServer(const char* address, int port, InTurn turns)
    : m_behaviours(std::move(turns.behaviours)), m_inTurn(true) {
  start(address, port);
}

void LoopbackServer::start(const char* address, int port) {
  // The wake pipe comes first because the accepting thread and every connection poll it.
  if (pipe2(m_wake, O_CLOEXEC) != 0) {
    return;
  }
  m_listener = listenOn(address, port);
  if (m_listener < 0) {
    return;
  }
  sockaddr_in6 bound{}; // room for either family; the port is at the same place in both
  socklen_t length = sizeof bound;
  getsockname(m_listener, reinterpret_cast<sockaddr*>(&bound), &length);
  m_port = ntohs(bound.sin6_port);
  // With no behaviours at all there is no connection after which to stop, so listening ends here
  // and acceptLoop() returns on its first check.
  if (m_inTurn && m_behaviours.empty()) {
    stopListening();
  }
  m_acceptor = std::thread([this] { acceptLoop(); });
}

// The order matters. The byte is never read out, so the pipe stays readable and wakes every thread
// that polls it. The acceptor is joined first because it alone changes m_connections, then the
// connection threads, and only then are the descriptors they use closed.
LoopbackServer::~LoopbackServer() {
  if (m_wake[1] >= 0) {
    char stop = 0;
    while (write(m_wake[1], &stop, 1) < 0 && errno == EINTR) {
    }
  }
  if (m_acceptor.joinable()) {
    m_acceptor.join();
  }
  for (Served& connection : m_connections) {
    connection.thread.join();
  }
  if (m_listener >= 0) {
    close(m_listener);
  }
  for (int descriptor : m_wake) {
    if (descriptor >= 0) {
      close(descriptor);
    }
  }
}

// Later connects are refused; the descriptor stays open until the server is destroyed.
void LoopbackServer::stopListening() {
  std::lock_guard guard(m_mutex);
  if (m_listening && m_listener >= 0) {
    m_listening = false;
    // m_listener keeps its value, so listening() still answers true after this.
    shutdown(m_listener, SHUT_RDWR);
  }
}

void LoopbackServer::acceptLoop() {
  for (;;) {
    {
      std::lock_guard guard(m_mutex);
      if (!m_listening) {
        return;
      }
    }
    pollfd entries[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    int ready = poll(entries, 2, -1);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready < 0 || entries[1].revents != 0) {
      return;
    }
    int descriptor = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (descriptor < 0) {
      std::lock_guard guard(m_mutex);
      if (!m_listening) {
        return;
      }
      continue;
    }
    std::size_t number;
    {
      std::lock_guard guard(m_mutex);
      // Numbers go on after forgetRequests(): with 5 forgotten and 2 kept, the next connection is
      // number 7. The record is added before the behaviour starts, so that record() finds its
      // place.
      number = m_forgotten + m_records.size();
      m_records.emplace_back();
    }
    // The next accept waits until this behaviour has returned. No thread is kept, so the done flag
    // only satisfies serve().
    if (m_oneAtATime) {
      std::atomic<bool> done{false};
      serve(descriptor, number, done);
      continue;
    }
    // Joins only threads that have set done, which is the last thing serve() does, so that
    // accepting is not held up by a connection still in progress.
    for (auto served = m_connections.begin(); served != m_connections.end();) {
      if (served->done.load()) {
        served->thread.join();
        served = m_connections.erase(served);
      } else {
        ++served;
      }
    }
    // The thread keeps a reference to its list entry. A std::list leaves it valid while other
    // entries are added or erased, which a vector would not.
    Served& served = m_connections.emplace_back();
    served.thread = std::thread([this, descriptor, number, &served] { serve(descriptor, number, served.done); });
    // With two behaviours, connection number 1 is the last: 1 + 1 >= 2 ends the listening and this
    // thread, while the connections already accepted run on.
    if (m_inTurn && number + 1 >= m_behaviours.size()) {
      stopListening();
      return;
    }
  }
}

void LoopbackServer::serve(int descriptor, std::size_t number, std::atomic<bool>& done) {
  {
    // The inner scope destroys the Connection, which completes its record and closes its socket,
    // before m_served counts it. When waitUntilServed() answers true, those sockets are therefore
    // closed.
    Connection connection(*this, descriptor, number);
    if (!m_inTurn) {
      // This one function object is shared by all connections and may run on several threads at
      // once, so any state it captures needs its own protection.
      m_behaviours.front()(connection);
    } else if (number < m_behaviours.size()) {
      m_behaviours[number](connection);
    }
  }
  {
    std::lock_guard guard(m_mutex);
    ++m_served;
  }
  m_changed.notify_all();
  done.store(true);
}

void LoopbackServer::record(std::size_t number, const std::string& request) {
  {
    std::lock_guard guard(m_mutex);
    // A connection accepted before forgetRequests() has no place in m_records any more; without
    // this test the subtraction would wrap round to a huge index.
    if (number >= m_forgotten) {
      m_records[number - m_forgotten].bytes = request;
      m_records[number - m_forgotten].complete = true;
    }
  }
  m_changed.notify_all();
}

std::size_t LoopbackServer::connections() {
  std::lock_guard guard(m_mutex);
  return m_forgotten + m_records.size();
}

std::string LoopbackServer::request(std::size_t connection, int timeoutMilliseconds) {
  std::unique_lock lock(m_mutex);
  // Worked out again at each wake-up, because forgetRequests() can move m_forgotten during the
  // wait. A request forgotten meanwhile gives an empty string once the time is up.
  auto kept = [&] { return connection >= m_forgotten && m_forgotten + m_records.size() > connection; };
  m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds),
                     [&] { return kept() && m_records[connection - m_forgotten].complete; });
  return kept() ? m_records[connection - m_forgotten].bytes : std::string();
}

std::vector<std::string> LoopbackServer::requests(std::size_t from) {
  std::lock_guard guard(m_mutex);
  std::vector<std::string> all;
  // Connections still waiting for their request are left out, so a position in the result need not
  // be the connection's number. Those that sent without reading give an empty string.
  for (std::size_t number = std::max(from, m_forgotten); number < m_forgotten + m_records.size(); ++number) {
    if (m_records[number - m_forgotten].complete) {
      all.push_back(m_records[number - m_forgotten].bytes);
    }
  }
  return all;
}

// m_served is not reset by forgetRequests(), hence the sum: 3 forgotten and 1 kept need 4 served.
// It is true at once when nothing has been accepted, and a client not yet accepted does not count.
bool LoopbackServer::waitUntilServed(int timeoutMilliseconds) {
  std::unique_lock lock(m_mutex);
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMilliseconds),
                            [this] { return m_served == m_forgotten + m_records.size(); });
}

void LoopbackServer::forgetRequests() {
  std::lock_guard guard(m_mutex);
  // The count has to be added before the clear, which sets size() to 0. Shrinking then gives back
  // the vector's memory too.
  m_forgotten += m_records.size();
  m_records.clear();
  m_records.shrink_to_fit();
}

// Binding to port 0 lets the kernel choose a free port, whose number is read back before the
// close. Nothing reserves the port afterwards.
int LoopbackServer::closedPort() {
  int listener = listenOn("127.0.0.1", 0, 1);
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length);
  close(listener);
  return ntohs(bound.sin_port);
}

} // namespace support
