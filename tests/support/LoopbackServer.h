#pragma once
// A TCP server on a loopback address for tests, doing what a behaviour says with each connection
// it accepts: greet, stay silent, answer an HTTP request with a page, a file or any bytes. It
// keeps each connection's request for the test to read. Connections are served each on a thread
// of their own until the server is destroyed. POSIX, in plain types, so that tests which include
// the platform's socket header can use it.

#include <condition_variable>
#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace support {

// True inside the private network namespace that tools/netns-run makes, where the test owns every
// loopback address and port.
bool inPrivateNetwork();

// A listening socket on the address (IPv4, or IPv6 such as "::1") and port (0: any free port); -1
// when it cannot be made.
int listenOn(const char* address, int port, int backlog = 16);

class LoopbackServer {
public:
  // One accepted connection, as a behaviour sees it. The connection closes when the behaviour
  // returns.
  class Connection {
  public:
    Connection(LoopbackServer& server, int descriptor, std::size_t number);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int descriptor() const { return m_descriptor; }
    // Counts from 0 in the order the server accepted its connections.
    std::size_t number() const { return m_number; }
    // Reads a request up to the end of its header block, and keeps it as this connection's
    // request; gives up after 10 s of silence, when the peer closes or the server stops.
    std::string readRequestHead();
    // Sends every byte, in pieces of at most `piece` bytes each sent on its own when piece > 0;
    // false once the peer stops taking bytes.
    bool send(std::string_view bytes, std::size_t piece = 0);
    // Waits up to the time given; false when cut short by the peer closing or the server stopping.
    bool pause(int milliseconds);
    // Keeps the connection open without a byte until the peer closes or the server stops.
    void holdOpen();
    // Ends the connection with a reset instead of an orderly close.
    void reset();

  private:
    friend class LoopbackServer;
    void settle();

    LoopbackServer& m_server;
    int m_descriptor;
    std::size_t m_number;
    bool m_settled = false;
  };

  using Behaviour = std::function<void(Connection&)>;

  // Accepts and then holds every connection open without a byte.
  static Behaviour silent();
  // Closes at once.
  static Behaviour closeAtOnce();
  // Sends the text and closes.
  static Behaviour greeting(std::string text);
  // Waits, then greets as an FTP server does, and closes; the wait ends early when the peer goes.
  static Behaviour greetingAfter(int milliseconds, std::string text = "220 greeter ready\r\n");
  // Reads an HTTP request, answers with the response and closes.
  static Behaviour http(std::string response);
  // Answers every request with "HTTP/1.0 200 OK", a blank line and the page.
  static Behaviour page(std::string html);
  // The same with a file as the page, read from disk in pieces as it is sent, so that no process
  // holds a copy of a large page.
  static Behaviour file(std::string path);

  // The n-th connection gets the n-th behaviour; once they are used up the server stops
  // listening, so that later connects are refused.
  struct InTurn {
    std::vector<Behaviour> behaviours;
  };

  // Every connection gets the behaviour on the accepting thread itself, one connection after
  // another, for a server that lives long and makes many connections (a fuzz target's): a thread
  // for each would cost a sanitizer's per-thread records every time. The behaviour must not wait
  // for the client's next connection.
  struct OneAtATime {
    Behaviour every;
  };

  // Every connection gets the behaviour. On 127.0.0.1 with any free port, or where given.
  explicit LoopbackServer(Behaviour every);
  explicit LoopbackServer(OneAtATime serial);
  LoopbackServer(const char* address, int port, Behaviour every);
  LoopbackServer(const char* address, int port, InTurn turns);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool listening() const { return m_listener >= 0; }
  int port() const { return m_port; }
  // Connections accepted so far.
  std::size_t connections();
  // The request read on the n-th connection, waiting up to the time given for its behaviour to
  // have read it (or to have gone past reading); empty when it never came.
  std::string request(std::size_t connection, int timeoutMilliseconds);
  // Every request read so far, in the order of their connections, from the connection given on.
  std::vector<std::string> requests(std::size_t from = 0);
  // Drops the requests kept so far, for a server that lives long (a fuzz target's); connections
  // keep counting on, and a request that arrives later on a connection accepted before is not kept.
  void forgetRequests();
  // Waits up to the time given until every connection accepted so far has been served to its end;
  // false when one is still being served. A fuzz target waits so, so that no thread of the server
  // still holds memory of an input when the input's leak check runs.
  bool waitUntilServed(int timeoutMilliseconds);

  // A port on 127.0.0.1 where nothing listens, so that a connect is refused.
  static int closedPort();

private:
  void start(const char* address, int port);
  void acceptLoop();
  void serve(int descriptor, std::size_t number, std::atomic<bool>& done);
  void stopListening();
  void record(std::size_t number, const std::string& request);

  std::vector<Behaviour> m_behaviours;
  bool m_inTurn = false;
  bool m_oneAtATime = false;
  int m_listener = -1;
  int m_port = 0;
  int m_wake[2] = {-1, -1}; // readable once the server stops
  std::mutex m_mutex;
  std::condition_variable m_changed;
  struct Record {
    std::string bytes;
    bool complete = false;
  };
  std::vector<Record> m_records; // of the connections from m_forgotten on
  std::size_t m_forgotten = 0;
  std::size_t m_served = 0; // connections whose behaviour has ended
  bool m_listening = true;
  std::thread m_acceptor;
  // Threads of connections; those that are done are joined as new connections come, so that a
  // server that lives long (a fuzz target's) keeps no ended threads.
  struct Served {
    std::thread thread;
    std::atomic<bool> done{false};
  };
  std::list<Served> m_connections;
};

} // namespace support
