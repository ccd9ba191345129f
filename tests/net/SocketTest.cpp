// Socket against real loopback servers: connect failures, closing, the peer's end and the bound
// on connect and receive.

#include "io/InputStream.h"
#include "lang/IOException.h"
#include "lang/WsaIOException.h"
#include "net/OutputStream.h"
#include "net/Socket.h"
#include "net/SocketLibrary.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/UnacceptingListener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

using support::LoopbackServer;

using tamsa::IOException;
using tamsa::Socket;
using tamsa::WsaIOException;

// What failureOf saw of one raised exception. The code stays 0 when nothing was raised, and none
// of the codes expected below is 0.
struct Failure {
  bool wsa = false;
  int code = 0;
  long long milliseconds = 0;
};

// Runs the action, which must raise an IOException by pointer, and times it from start to catch.
// If nothing is raised, the test is marked as failed but goes on with the default Failure. An
// exception of another type is not caught here.
template <class Action>
Failure failureOf(Action action) {
  auto start = std::chrono::steady_clock::now();
  Failure result;
  try {
    action();
    ADD_FAILURE() << "no exception";
  } catch (IOException* raised) {
    // Exceptions are raised as pointers, so the catcher owns this one and must delete it. The cast
    // below is made while the object is still alive.
    std::unique_ptr<IOException> failure(raised);
    result.wsa = dynamic_cast<WsaIOException*>(raised) != nullptr;
    result.code = failure->getCode();
  }
  result.milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  return result;
}

TEST(Socket, RefusedConnectRaisesWsaIOException10061AndGivesBackTheHold) {
  Failure failure = failureOf([] { Socket socket("127.0.0.1", LoopbackServer::closedPort(), 3000); });
  EXPECT_TRUE(failure.wsa);
  EXPECT_EQ(failure.code, 10061);
  // The constructor raised, so there is no Socket left to close: the hold on the library must
  // already be back.
  EXPECT_EQ(tamsa::socketLibraryCount.count, 0);
}

// The port field holds 16 bits: a port past it is refused, never taken modulo 65536 to another.
TEST(Socket, APortOutsideOneTo65535IsRefusedWithoutAConnect) {
  LoopbackServer server(LoopbackServer::closeAtOnce());
  ASSERT_TRUE(server.listening());
  // With the server on port 50000, for example, 115536 and 181072 both have 50000 as their low 16
  // bits. A port cut to 16 bits would therefore reach the listening server and show in its
  // connection count.
  for (int port : {server.port() + 65536, 0, -1, 65536 * 2 + server.port()}) {
    Failure failure = failureOf([port] { Socket socket("127.0.0.1", port, 3000); });
    EXPECT_FALSE(failure.wsa) << port;
    EXPECT_EQ(failure.code, -1) << port;
  }
  EXPECT_EQ(server.connections(), 0u);
  EXPECT_EQ(tamsa::socketLibraryCount.count, 0);
}

TEST(Socket, UnresolvableHostRaises10022) {
  if (!support::inPrivateNetwork()) {
    GTEST_SKIP() << "names that must not resolve are looked up only in a private network namespace";
  }
  Failure failure = failureOf([] { Socket socket("nosuch.invalid", 21, 3000); });
  EXPECT_TRUE(failure.wsa);
  EXPECT_EQ(failure.code, 10022);
  EXPECT_EQ(tamsa::socketLibraryCount.count, 0);
}

TEST(Socket, ReadsUntilThePeerClosesAndClosingTwiceDoesNothing) {
  LoopbackServer server(LoopbackServer::greeting("220 ready\r\n"));
  tamsa::String host("127.0.0.1");
  auto socket = std::make_unique<Socket>(&host, server.port());
  // The open socket holds the library once; the last check of this test expects that hold to be
  // gone after the socket is destroyed.
  EXPECT_EQ(tamsa::socketLibraryCount.count, 1);
  std::unique_ptr<tamsa::InputStream> in(socket->getInputStream());
  char buffer[64];
  std::string greeting;
  int count;
  // TCP may deliver the greeting in pieces, so reads are joined until the stream reports the end.
  // The stream reports it as -1, while the socket's own read below answers 0 for the same state.
  while ((count = in->read(buffer, 0, sizeof buffer)) > 0) {
    greeting.append(buffer, static_cast<std::size_t>(count));
  }
  EXPECT_EQ(count, -1);
  EXPECT_EQ(greeting, "220 ready\r\n");
  EXPECT_EQ(socket->read(buffer, 0, sizeof buffer), 0) << "a receive after the peer closed returns 0";

  // Closing the stream closes the socket it came from, so the explicit close that follows is
  // already the second one.
  in->close();
  EXPECT_TRUE(socket->isClosed());
  socket->close();
  EXPECT_TRUE(socket->isClosed());
  socket.reset();
  EXPECT_EQ(tamsa::socketLibraryCount.count, 0);
}

TEST(Socket, WritesThroughItsOutputStreamAndShutsDownOnClose) {
  LoopbackServer server(LoopbackServer::http(""));
  Socket socket("127.0.0.1", server.port(), 3000);
  std::unique_ptr<tamsa::OutputStream> out(socket.getOutputStream());
  std::string request = "GET / HTTP/1.0\r\n\r\n";
  out->write(request.data(), 0, static_cast<int>(request.size()));
  EXPECT_EQ(server.request(0, 200), "") << "nothing leaves before the flush";
  // No flush is called: close itself must send the 18 bytes held back before it shuts the
  // connection down.
  out->close();
  EXPECT_EQ(server.request(0, 5000), request);
  char byte;
  EXPECT_EQ(socket.read(&byte, 0, 1), 0) << "the connection is shut down in both directions";
  socket.close();
}

// The first send to a peer that has closed is answered with a reset; a later one fails.
TEST(Socket, SendToAPeerThatHasGoneRaisesAPlainIOException) {
  LoopbackServer server(LoopbackServer::greeting(""));
  Socket socket("127.0.0.1", server.port(), 3000);
  char byte;
  // A read of 0 shows that the peer's end has arrived, so the sends below surely go to a closed
  // peer.
  ASSERT_EQ(socket.read(&byte, 0, 1), 0);
  Failure failure = failureOf([&] {
    std::string data(4096, 'x');
    // The reset comes back at some time after the first send, so how many sends succeed is not
    // fixed. If all 100 went through, failureOf would report the missing exception.
    for (int attempt = 0; attempt < 100; ++attempt) {
      socket.write(data.data(), 0, static_cast<int>(data.size()));
    }
  });
  // Unlike a refused connect, a failed send raises the plain IOException, yet it still carries the
  // system's error code.
  EXPECT_FALSE(failure.wsa);
  EXPECT_EQ(failure.code, 10054);
  socket.close();
}

TEST(Socket, ReceiveFromAPeerThatNeverSendsEndsAfterTheTimeOutWithCodeMinusOne) {
  LoopbackServer server(LoopbackServer::silent());
  // The time-out given for the connect also bounds each receive, here to 300 ms.
  Socket socket("127.0.0.1", server.port(), 300);
  std::unique_ptr<tamsa::InputStream> in(socket.getInputStream());
  Failure failure = failureOf([&] { in->read(); });
  EXPECT_FALSE(failure.wsa);
  EXPECT_EQ(failure.code, -1);
  // The lower bound shows that the read really waited; the upper one is wide so that a busy
  // machine still passes.
  EXPECT_GE(failure.milliseconds, 300);
  EXPECT_LT(failure.milliseconds, 3000);
  in->close();
}

TEST(Socket, ConnectThatIsNeverAnsweredEndsAfterTheTimeOutWithCodeMinusOne) {
  support::UnacceptingListener listener;
  // Connections the system completes although nobody accepts them. They are kept here until a
  // connect fails, then closed.
  std::vector<std::unique_ptr<Socket>> queued;
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::unique_ptr<Socket> made;
    try {
      made = std::make_unique<Socket>("127.0.0.1", listener.port(), 200);
    } catch (IOException* raised) {
      std::unique_ptr<IOException> failure(raised);
      EXPECT_EQ(failure->getCode(), -1);
      EXPECT_EQ(dynamic_cast<WsaIOException*>(raised), nullptr);
      for (auto& socket : queued) {
        socket->close();
      }
      // This is the passing way out: one connect met a full queue and ended with the expected
      // failure. The FAIL below is reached only if all eight connects succeed.
      return;
    }
    queued.push_back(std::move(made)); // still room in the accept queue
  }
  FAIL() << "every connect was answered";
}

} // namespace
