// http-server: a loopback HTTP/1.0 server for tests. It serves one file to every request and records
// the bytes of every request it receives; pointed at as a proxy, it records the absolute-URL request
// line and Host header it gets and answers with the same file.
//
//   http-server [options] ADDRESS:PORT
//
//   --file PATH     the page to serve (default: an empty page)
//   --record PATH   append every byte received on any connection to PATH, as it arrives
//   --raw           send the file as the whole response, with no status line or headers added
//   --delay MS      wait this long after a request before answering it
//   --after PATH    bytes sent right after the response, beyond the Content-Length it declares
//   --mode MODE     page            answer with the page, then end the connection (default)
//                   hold-open       answer with the page (and the --after bytes), then keep the
//                                   connection open until the client closes it
//                   silent          read the request and never answer; the connection stays open
//                                   until the client closes it
//                   close-mid-page  send the response up to --cut bytes of the page, then close
//                   reset-mid-page  the same, but after --pause MS end with a reset (RST), so the
//                                   client's next receive fails
//                   trickle         send the status line and headers, then the page one byte every
//                                   --pause MS, then end the connection: a server that is never
//                                   silent for long and yet never done
//   --cut BYTES     bytes of the page sent by the mid-page modes (default: half the page)
//   --pause MS      how long reset-mid-page waits before the reset, and trickle between two bytes
//                   (default 200)
//
// PORT 0 picks a free port. Standard output, one line each:
//   "listening ADDRESS:PORT"  the address it bound
//   "ready"                   it accepts connections from now on
//   "request N"               connection N (from 1) has sent a whole request head (or closed)
//   "closed N BYTES"          connection N has ended; BYTES is all it sent
// Each line is written after the record file holds the bytes it speaks of. It ends on SIGTERM or
// SIGINT, and when the thread that started it ends (start it from the test's main thread).

#include "tools/fixture-common/FixtureProgram.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <list>
#include <string>
#include <vector>

namespace {

enum class Mode { page, holdOpen, silent, closeMidPage, resetMidPage, trickle };

struct Options {
  sockaddr_in address{};
  std::string page;
  std::string after;
  std::string recordPath;
  bool raw = false;
  long long delayMilliseconds = 0;
  Mode mode = Mode::page;
  long long cut = -1;
  long long pauseMilliseconds = 200;
};

enum class Stage { reading, waiting, sending, pausing, draining };

struct Connection {
  int socket = -1;
  int number = 0;
  Stage stage = Stage::reading;
  std::string head; // the bytes seen until the request head was complete
  long long received = 0;
  std::string output;
  std::size_t sent = 0;
  std::size_t allowed = 0; // trickle: how much of output may be sent by now
  long long due = 0;       // when a waiting or pausing stage ends (CLOCK_MONOTONIC milliseconds)
};

constexpr long long lingerMilliseconds = 10000;
constexpr std::size_t headLimit = 1 << 20;

using fixture::fail;
using fixture::say;

[[noreturn]] void usage(const std::string& problem) {
  fixture::usage(problem, "http-server [--file PATH] [--record PATH] [--raw] [--delay MS]\n"
                          "       [--after PATH] [--mode page|hold-open|silent|close-mid-page|reset-mid-page|trickle]\n"
                          "       [--cut BYTES] [--pause MS] "
                          "ADDRESS:PORT");
}

long long now() { return fixture::monotonicMilliseconds(); }

long long number(const std::string& text, const char* option) {
  long long value = fixture::parseCount(text);
  if (value < 0) {
    usage(std::string("bad number for ") + option + ": " + text);
  }
  return value;
}

Options parseOptions(int argc, char** argv) {
  Options options;
  bool haveAddress = false;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        usage(argument + " needs a value");
      }
      return argv[++i];
    };
    if (argument == "--file" || argument == "--after") {
      std::string path = value();
      std::ifstream file(path, std::ios::binary);
      if (!file) {
        fail("cannot read " + path);
      }
      (argument == "--file" ? options.page : options.after)
          .assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } else if (argument == "--record") {
      options.recordPath = value();
    } else if (argument == "--raw") {
      options.raw = true;
    } else if (argument == "--delay") {
      options.delayMilliseconds = number(value(), "--delay");
    } else if (argument == "--mode") {
      std::string mode = value();
      if (mode == "page") {
        options.mode = Mode::page;
      } else if (mode == "hold-open") {
        options.mode = Mode::holdOpen;
      } else if (mode == "silent") {
        options.mode = Mode::silent;
      } else if (mode == "close-mid-page") {
        options.mode = Mode::closeMidPage;
      } else if (mode == "reset-mid-page") {
        options.mode = Mode::resetMidPage;
      } else if (mode == "trickle") {
        options.mode = Mode::trickle;
      } else {
        usage("unknown mode " + mode);
      }
    } else if (argument == "--cut") {
      options.cut = number(value(), "--cut");
    } else if (argument == "--pause") {
      options.pauseMilliseconds = number(value(), "--pause");
    } else if (!argument.starts_with("--") && !haveAddress) {
      if (!fixture::parseEndpoint(argument, options.address)) {
        usage("bad ADDRESS:PORT " + argument);
      }
      haveAddress = true;
    } else {
      usage("unexpected argument " + argument);
    }
  }
  if (!haveAddress) {
    usage("no ADDRESS:PORT given");
  }
  return options;
}

class Server {
public:
  explicit Server(Options options) : m_options(std::move(options)) {
    if (!m_options.recordPath.empty()) {
      m_record = open(m_options.recordPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
      if (m_record < 0) {
        fail("cannot open " + m_options.recordPath);
      }
    }
    m_listener = fixture::listenOn(m_options.address);
  }

  void run(int signals) {
    say("ready");
    for (;;) {
      std::vector<pollfd> entries{{signals, POLLIN, 0}, {m_listener, POLLIN, 0}};
      std::vector<Connection*> polled;
      long long nextDue = -1;
      for (Connection& connection : m_connections) {
        short events = 0;
        if (connection.stage == Stage::reading || connection.stage == Stage::draining) {
          events = POLLIN;
        } else if (connection.stage == Stage::sending) {
          events = POLLOUT;
        }
        if (connection.stage == Stage::waiting || connection.stage == Stage::pausing ||
            (connection.stage == Stage::draining && connection.due > 0)) {
          nextDue = nextDue < 0 ? connection.due : std::min(nextDue, connection.due);
        }
        // A connection that is only waiting for its time is left out, so a hang-up reported on it
        // cannot wake the loop over and over.
        entries.push_back({events != 0 ? connection.socket : -1, events, 0});
        polled.push_back(&connection);
      }
      if (!fixture::pollUntil(entries, nextDue)) {
        return;
      }
      if (entries[1].revents & POLLIN) {
        accept();
      }
      for (std::size_t i = 0; i < polled.size(); ++i) {
        serve(*polled[i], entries[i + 2].revents);
      }
      m_connections.remove_if([](const Connection& connection) { return connection.socket < 0; });
    }
  }

  ~Server() {
    for (Connection& connection : m_connections) {
      end(connection);
    }
  }

private:
  void accept() {
    int socket = accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (socket < 0) {
      return;
    }
    Connection& connection = m_connections.emplace_back();
    connection.socket = socket;
    connection.number = ++m_connectionCount;
  }

  void record(const char* bytes, std::size_t count) {
    while (m_record >= 0 && count > 0) {
      ssize_t written = write(m_record, bytes, count);
      if (written < 0) {
        if (errno == EINTR) {
          continue;
        }
        fail("write " + m_options.recordPath);
      }
      bytes += written;
      count -= static_cast<std::size_t>(written);
    }
  }

  // Reads what has arrived; false when the client has closed its side (or the connection failed).
  bool receive(Connection& connection) {
    char chunk[16384];
    for (;;) {
      ssize_t received = recv(connection.socket, chunk, sizeof chunk, 0);
      if (received > 0) {
        record(chunk, static_cast<std::size_t>(received));
        connection.received += received;
        if (connection.stage == Stage::reading) {
          connection.head.append(chunk, static_cast<std::size_t>(received));
        }
        continue;
      }
      if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return true;
      }
      if (received < 0 && errno == EINTR) {
        continue;
      }
      return false;
    }
  }

  std::string response() const {
    std::size_t length = m_options.page.size();
    if (m_options.mode == Mode::closeMidPage || m_options.mode == Mode::resetMidPage) {
      length = m_options.cut < 0 ? length / 2 : std::min<std::size_t>(length, static_cast<std::size_t>(m_options.cut));
    }
    std::string body = m_options.page.substr(0, length);
    if (m_options.raw) {
      return body + m_options.after;
    }
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(m_options.page.size()) +
           "\r\n\r\n" + body + m_options.after;
  }

  void headComplete(Connection& connection) {
    connection.head.clear();
    say("request " + std::to_string(connection.number));
    if (m_options.mode == Mode::silent) {
      connection.stage = Stage::draining;
      connection.due = 0; // no limit: the client decides when it ends
      return;
    }
    connection.output = response();
    // Trickling starts after the head: the page is what comes a byte at a time.
    connection.allowed = m_options.raw ? 0 : connection.output.find("\r\n\r\n") + 4;
    connection.stage = Stage::waiting;
    connection.due = fixture::monotonicMillisecondsAfter(m_options.delayMilliseconds);
  }

  void serve(Connection& connection, short revents) {
    if (connection.stage == Stage::reading && revents != 0) {
      bool open = receive(connection);
      if (connection.head.find("\r\n\r\n") != std::string::npos || connection.head.size() >= headLimit || !open) {
        headComplete(connection);
      }
      if (!open && connection.stage == Stage::draining) {
        end(connection);
        return;
      }
    }
    if (connection.stage == Stage::waiting && now() >= connection.due) {
      connection.stage = Stage::sending;
      revents = POLLOUT;
    }
    if (connection.stage == Stage::sending && revents != 0) {
      send(connection);
    }
    if (connection.stage == Stage::pausing && now() >= connection.due) {
      linger reset{1, 0};
      setsockopt(connection.socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      end(connection);
      return;
    }
    if (connection.stage == Stage::draining) {
      if ((revents != 0 && !receive(connection)) || (connection.due > 0 && now() >= connection.due)) {
        end(connection);
      }
    }
  }

  void send(Connection& connection) {
    const bool trickle = m_options.mode == Mode::trickle;
    const std::size_t limit =
        trickle ? std::min(connection.allowed, connection.output.size()) : connection.output.size();
    while (connection.sent < limit) {
      ssize_t sent =
          ::send(connection.socket, connection.output.data() + connection.sent, limit - connection.sent, MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) {
          continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          return;
        }
        end(connection);
        return;
      }
      connection.sent += static_cast<std::size_t>(sent);
    }
    if (trickle && connection.sent < connection.output.size()) {
      connection.allowed = connection.sent + 1;
      connection.stage = Stage::waiting;
      connection.due = fixture::monotonicMillisecondsAfter(m_options.pauseMilliseconds);
      return;
    }
    switch (m_options.mode) {
    case Mode::closeMidPage:
      end(connection);
      break;
    case Mode::resetMidPage:
      connection.stage = Stage::pausing;
      connection.due = fixture::monotonicMillisecondsAfter(m_options.pauseMilliseconds);
      break;
    case Mode::holdOpen:
      // The client alone ends it: a reader that waits for the end of the stream waits for ever.
      connection.stage = Stage::draining;
      connection.due = 0;
      break;
    default:
      // The end of the page is the end of the stream; then wait for the client to close, so that
      // anything it still sends is recorded too.
      shutdown(connection.socket, SHUT_WR);
      connection.stage = Stage::draining;
      connection.due = fixture::monotonicMillisecondsAfter(lingerMilliseconds);
      break;
    }
  }

  void end(Connection& connection) {
    if (connection.socket < 0) {
      return;
    }
    close(connection.socket);
    connection.socket = -1;
    say("closed " + std::to_string(connection.number) + " " + std::to_string(connection.received));
  }

  Options m_options;
  int m_listener = -1;
  int m_record = -1;
  int m_connectionCount = 0;
  std::list<Connection> m_connections;
};

} // namespace

int main(int argc, char** argv) {
  // Ends with the test that started it, even if that test is killed.
  fixture::endWithStarter();
  int signals = fixture::openStopSignals();
  Server server(parseOptions(argc, argv));
  server.run(signals);
  return 0;
}
