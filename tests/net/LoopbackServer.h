#pragma once
// A TCP server on 127.0.0.1 for socket tests, in plain types so that tests which include the
// platform's socket header can use it. Each accepted connection is served on the server's thread.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fixture {

struct ServerBehaviour {
  bool readRequest = false; // read up to an empty line (or the peer's end) before answering
  std::string reply;        // sent once the request (if any) has been read
  bool closeAfterReply = true;
};

// True inside the private network namespace that tools/netns-run makes (see ResponderProcess.h).
bool privateNetwork();

// A listener on 127.0.0.1 with the smallest accept queue that never accepts: once the queue is
// full, the system drops further connection requests unanswered.
class UnacceptingListener {
public:
  UnacceptingListener();
  ~UnacceptingListener();
  UnacceptingListener(const UnacceptingListener&) = delete;
  UnacceptingListener& operator=(const UnacceptingListener&) = delete;
  int port() const { return m_port; }

private:
  int m_descriptor = -1;
  int m_port = 0;
};

class LoopbackServer {
public:
  // Accepts and then holds every connection open without a byte.
  static ServerBehaviour silent() { return {false, "", false}; }
  // Greets with `text` and closes.
  static ServerBehaviour greeter(std::string text) { return {false, std::move(text), true}; }
  // Reads an HTTP request, answers with `response` and closes.
  static ServerBehaviour http(std::string response) { return {true, std::move(response), true}; }

  // port 0: any free port.
  explicit LoopbackServer(ServerBehaviour behaviour, int port = 0);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return m_port; }
  // The bytes read on the n-th connection (from 0), waiting up to timeoutMilliseconds for the
  // request to be complete; empty when it never came.
  std::string request(std::size_t connection, int timeoutMilliseconds);
  std::size_t connections();

  // A port on 127.0.0.1 where nothing listens, so that a connect is refused.
  static int closedPort();

private:
  void serve();
  void handle(int descriptor);

  ServerBehaviour m_behaviour;
  int m_listener = -1;
  int m_wake[2] = {-1, -1};
  int m_port = 0;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  struct Received {
    std::string bytes;
    bool complete = false;
  };
  std::vector<Received> m_requests;
  std::vector<int> m_open;
  std::thread m_thread;
};

} // namespace fixture
