#include "tools/http-server/FixtureProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <string>

namespace {

struct Outcome {
  std::string bytes; // what arrived before the end, the failure or the time-out
  bool timedOut = false;
  int failure = -1; // errno of a failed receive, 0 for the end of the stream
  std::chrono::milliseconds firstByte{-1};
};

// Connects to port on address and reads until the end of the stream, a failure, or quiet ms of silence.
Outcome visit(const std::string& address, int port, int quietMilliseconds) {
  Outcome outcome;
  int descriptor = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &target.sin_addr);
  auto start = std::chrono::steady_clock::now();
  if (connect(descriptor, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
    outcome.failure = errno;
    close(descriptor);
    return outcome;
  }
  for (;;) {
    pollfd entry{descriptor, POLLIN, 0};
    if (poll(&entry, 1, quietMilliseconds) <= 0) {
      outcome.timedOut = true;
      break;
    }
    char chunk[512];
    ssize_t received = recv(descriptor, chunk, sizeof chunk, 0);
    if (received <= 0) {
      outcome.failure = received < 0 ? errno : 0;
      break;
    }
    if (outcome.bytes.empty()) {
      outcome.firstByte =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }
    outcome.bytes.append(chunk, static_cast<std::size_t>(received));
  }
  close(descriptor);
  return outcome;
}

int portOf(const std::string& listening) { return std::stoi(listening.substr(listening.rfind(':') + 1)); }

TEST(FtpGreeter, EachListenerBehavesAsGiven) {
  fixture::FixtureProcess greeter("ftp-greeter",
                                  {"--greeting", "220 hello", "127.0.0.1:0=greet", "127.0.0.1:0=greet:150",
                                   "127.0.0.1:0=silent", "127.0.0.1:0=close", "127.0.0.1:0=reset"});
  ASSERT_TRUE(greeter.ready()) << greeter.error();
  ASSERT_EQ(greeter.listening().size(), 5u);
  struct Expected {
    const char* name;
    std::string bytes;
    bool timedOut;
    int failure;
  };
  const Expected expected[] = {
      {"greet", "220 hello\r\n", true, -1},
      {"greet:150", "220 hello\r\n", true, -1},
      {"silent", "", true, -1},
      {"close", "", false, 0},
      {"reset", "", false, ECONNRESET},
  };
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(expected[i].name);
    // Quiet for 300 ms after the last byte: the greeting is all there is, and the connection stays open.
    Outcome outcome = visit("127.0.0.1", portOf(greeter.listening()[i]), 300);
    EXPECT_EQ(outcome.bytes, expected[i].bytes);
    EXPECT_EQ(outcome.timedOut, expected[i].timedOut);
    EXPECT_EQ(outcome.failure, expected[i].failure);
    EXPECT_EQ(greeter.waitForLine("connection", 5000), "connection " + greeter.listening()[i] + " 1");
    if (i == 1) {
      EXPECT_GE(outcome.firstByte, std::chrono::milliseconds(150));
    }
  }
  // The count is per listener.
  visit("127.0.0.1", portOf(greeter.listening()[3]), 300);
  EXPECT_EQ(greeter.waitForLine("connection", 5000), "connection " + greeter.listening()[3] + " 2");
  EXPECT_EQ(greeter.stop(), 0);
}

TEST(FtpGreeter, RejectsBadListeners) {
  for (const char* bad : {"127.0.0.1:0", "127.0.0.1:0=shout", "127.0.0.1:0=greet:soon", "localhost:21=greet"}) {
    SCOPED_TRACE(bad);
    fixture::FixtureProcess greeter("ftp-greeter", {bad});
    EXPECT_FALSE(greeter.ready());
    // A usage error ends the program with status 2, not a crash or a signal.
    int status = greeter.stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  }
}

} // namespace
