// ftp-greeter: listens on chosen addresses and, for each connection, greets the way an FTP server
// does, late, never, or not at all. For tests of the timed-connect probe.
//
//   ftp-greeter [--greeting TEXT] ADDRESS:PORT=BEHAVIOUR ...
//
//   BEHAVIOUR   greet       send the greeting at once
//               greet:MS    send the greeting after MS milliseconds
//               silent      never send anything
//               close       close the connection at once (the client reads the end of the stream)
//               reset       end the connection at once with a reset (the client's receive fails)
//   --greeting  the greeting line (default "220 ftp-greeter ready"); CR LF is added
//
// After greeting, and when silent, a connection stays open until the client closes it. PORT 0 picks
// a free port. Standard output, one line each:
//   "listening ADDRESS:PORT"           one per listener, in the order given, with the port bound
//   "ready"                            all listeners accept connections from now on
//   "connection ADDRESS:PORT N"        the Nth connection (from 1) to that listener was accepted
// It ends on SIGTERM or SIGINT, and when the thread that started it ends (start it from the test's
// main thread).

#include "tools/fixture-common/FixtureProgram.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <string>
#include <vector>

namespace {

enum class Behaviour { greet, silent, close, reset };

struct Listener {
  std::string name; // ADDRESS:PORT as bound
  sockaddr_in address{};
  Behaviour behaviour = Behaviour::greet;
  long long delayMilliseconds = 0;
  int socket = -1;
  int connectionCount = 0;
};

struct Connection {
  int socket = -1;
  long long greetAt = -1; // CLOCK_MONOTONIC milliseconds; -1 once greeted or never to greet
};

using fixture::say;

[[noreturn]] void usage(const std::string& problem) {
  fixture::usage(problem, "ftp-greeter [--greeting TEXT] ADDRESS:PORT=greet|greet:MS|silent|close|reset ...");
}

long long now() { return fixture::monotonicMilliseconds(); }

Listener parseListener(const std::string& text) {
  std::size_t equals = text.find('=');
  if (equals == std::string::npos) {
    usage("expected ADDRESS:PORT=BEHAVIOUR, got " + text);
  }
  Listener listener;
  if (!fixture::parseEndpoint(text.substr(0, equals), listener.address)) {
    usage("bad ADDRESS:PORT in " + text);
  }
  std::string behaviour = text.substr(equals + 1);
  if (behaviour == "greet") {
    listener.behaviour = Behaviour::greet;
  } else if (behaviour.starts_with("greet:")) {
    listener.behaviour = Behaviour::greet;
    listener.delayMilliseconds = fixture::parseCount(behaviour.substr(6));
    if (listener.delayMilliseconds < 0) {
      usage("bad delay in " + text);
    }
  } else if (behaviour == "silent") {
    listener.behaviour = Behaviour::silent;
  } else if (behaviour == "close") {
    listener.behaviour = Behaviour::close;
  } else if (behaviour == "reset") {
    listener.behaviour = Behaviour::reset;
  } else {
    usage("unknown behaviour in " + text);
  }
  return listener;
}

class Greeter {
public:
  Greeter(std::vector<Listener> listeners, std::string greeting)
      : m_listeners(std::move(listeners)), m_greeting(std::move(greeting) + "\r\n") {
    for (Listener& listener : m_listeners) {
      listener.socket = fixture::listenOn(listener.address, &listener.name);
    }
  }

  ~Greeter() {
    for (Connection& connection : m_connections) {
      close(connection.socket);
    }
  }

  void run(int signals) {
    say("ready");
    for (;;) {
      std::vector<pollfd> entries{{signals, POLLIN, 0}};
      for (const Listener& listener : m_listeners) {
        entries.push_back({listener.socket, POLLIN, 0});
      }
      long long nextGreeting = -1;
      for (const Connection& connection : m_connections) {
        entries.push_back({connection.socket, POLLIN, 0});
        if (connection.greetAt >= 0) {
          nextGreeting = nextGreeting < 0 ? connection.greetAt : std::min(nextGreeting, connection.greetAt);
        }
      }
      if (!fixture::pollUntil(entries, nextGreeting)) {
        return;
      }
      std::size_t index = 1;
      for (; index <= m_listeners.size(); ++index) {
        if (entries[index].revents & POLLIN) {
          accept(m_listeners[index - 1]);
        }
      }
      // Connections accepted just now come after the polled ones and are served next time round.
      auto connection = m_connections.begin();
      for (; index < entries.size(); ++index, ++connection) {
        serve(*connection, entries[index].revents);
      }
      m_connections.remove_if([](const Connection& connection) { return connection.socket < 0; });
    }
  }

private:
  void accept(Listener& listener) {
    int socket = accept4(listener.socket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (socket < 0) {
      return;
    }
    say("connection " + listener.name + " " + std::to_string(++listener.connectionCount));
    switch (listener.behaviour) {
    case Behaviour::reset: {
      linger reset{1, 0};
      setsockopt(socket, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
      close(socket);
      return;
    }
    case Behaviour::close:
      close(socket);
      return;
    case Behaviour::silent:
      m_connections.push_back({socket, -1});
      return;
    case Behaviour::greet:
      m_connections.push_back({socket, fixture::monotonicMillisecondsAfter(listener.delayMilliseconds)});
      return;
    }
  }

  void serve(Connection& connection, short revents) {
    if (revents != 0) {
      // Whatever the client sends is dropped; the end of its stream (or an error) ends the connection.
      char chunk[4096];
      ssize_t received;
      while ((received = recv(connection.socket, chunk, sizeof chunk, 0)) > 0) {
      }
      if (received == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        close(connection.socket);
        connection.socket = -1;
        return;
      }
    }
    if (connection.greetAt >= 0 && now() >= connection.greetAt) {
      connection.greetAt = -1;
      // The greeting is short enough for an empty socket buffer; a failure shows as the client's end.
      if (send(connection.socket, m_greeting.data(), m_greeting.size(), MSG_NOSIGNAL) < 0) {
        close(connection.socket);
        connection.socket = -1;
      }
    }
  }

  std::vector<Listener> m_listeners;
  std::string m_greeting;
  std::list<Connection> m_connections;
};

} // namespace

int main(int argc, char** argv) {
  fixture::endWithStarter();
  std::string greeting = "220 ftp-greeter ready";
  std::vector<Listener> listeners;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--greeting") {
      if (i + 1 >= argc) {
        usage("--greeting needs a value");
      }
      greeting = argv[++i];
    } else {
      listeners.push_back(parseListener(argument));
    }
  }
  if (listeners.empty()) {
    usage("no listener given");
  }
  int signals = fixture::openStopSignals();
  Greeter greeter(std::move(listeners), greeting);
  greeter.run(signals);
  return 0;
}
