// The Windows Sockets subset against real loopback sockets.

#include "platform/api/Kernel.h"
#include "platform/api/Winsock.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/UnacceptingListener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace {

using support::LoopbackServer;

const ULONG loopback = 0x0100007F; // 127.0.0.1 in network order

class Winsock : public testing::Test {
protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(0x0101, &data), 0);
    EXPECT_EQ(data.wVersion, 0x0101);
  }
  void TearDown() override {
    for (SOCKET s : m_sockets) {
      closesocket(s);
    }
    EXPECT_EQ(WSACleanup(), 0);
  }

  SOCKET open() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_NE(s, INVALID_SOCKET);
    m_sockets.push_back(s);
    return s;
  }

  static int connectTo(SOCKET s, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<USHORT>(port));
    address.sin_addr.s_addr = loopback;
    return connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }

  static void setTimeout(SOCKET s, int option, DWORD milliseconds) {
    ASSERT_EQ(setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&milliseconds), 4), 0);
  }

  std::vector<SOCKET> m_sockets;
};

long long millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

TEST(WinsockStartup, SocketsNeedAStartedLibraryAndEachStartItsCleanup) {
  EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(gethostbyname("localhost"), nullptr);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

  WSADATA data;
  EXPECT_EQ(WSAStartup(0x0000, &data), WSAVERNOTSUPPORTED);
  ASSERT_EQ(WSAStartup(0x0101, &data), 0);
  ASSERT_EQ(WSAStartup(0x0101, &data), 0);
  EXPECT_EQ(WSACleanup(), 0);
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_NE(s, INVALID_SOCKET) << "one start is still in force";
  closesocket(s);
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
}

TEST_F(Winsock, LastErrorIsTheThreadsOwnAndTheKernelsToo) {
  WSASetLastError(WSAECONNRESET);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAECONNRESET));
  std::thread other([] { EXPECT_EQ(WSAGetLastError(), 0); });
  other.join();
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST_F(Winsock, ExchangesBytesAndReportsThePeersEndAsZero) {
  LoopbackServer server(LoopbackServer::http("HTTP/1.0 200 OK\r\n\r\nbody"));
  SOCKET s = open();
  ASSERT_EQ(connectTo(s, server.port()), 0);
  int zero = 0;
  EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&zero), 4), 0);
  const char request[] = "GET / HTTP/1.0\r\n\r\n";
  ASSERT_EQ(send(s, request, static_cast<int>(std::strlen(request)), 0), static_cast<int>(std::strlen(request)));
  EXPECT_EQ(server.request(0, 5000), request);
  std::string reply;
  char buffer[64];
  int received;
  while ((received = recv(s, buffer, sizeof buffer, 0)) > 0) {
    reply.append(buffer, static_cast<std::size_t>(received));
  }
  EXPECT_EQ(received, 0);
  EXPECT_EQ(reply, "HTTP/1.0 200 OK\r\n\r\nbody");
  EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), 0);
  EXPECT_EQ(shutdown(s, SD_BOTH), 0);
}

TEST_F(Winsock, RefusedConnectReportsConnectionRefused) {
  SOCKET s = open();
  EXPECT_EQ(connectTo(s, LoopbackServer::closedPort()), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
}

TEST_F(Winsock, ReceiveFromASilentPeerEndsAfterTheReceiveTimeOut) {
  LoopbackServer server(LoopbackServer::silent());
  SOCKET s = open();
  setTimeout(s, SO_RCVTIMEO, 200);
  ASSERT_EQ(connectTo(s, server.port()), 0);
  char buffer[16];
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
  EXPECT_GE(millisecondsSince(start), 200);
  EXPECT_LT(millisecondsSince(start), 2000);
}

// Once the accept queue of a listener that never accepts is full, a connect there gets no answer
// and waits until its bound runs out.
TEST_F(Winsock, ConnectThatGetsNoAnswerEndsAfterTheSendTimeOut) {
  support::UnacceptingListener listener;
  for (int attempt = 0; attempt < 8; ++attempt) {
    SOCKET s = open();
    setTimeout(s, SO_SNDTIMEO, 200);
    auto start = std::chrono::steady_clock::now();
    if (connectTo(s, listener.port()) == 0) {
      continue; // still room in the queue
    }
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    EXPECT_GE(millisecondsSince(start), 200);
    EXPECT_LT(millisecondsSince(start), 2000);
    return;
  }
  FAIL() << "every connect was answered";
}

TEST_F(Winsock, FailingCallsReportTheirReason) {
  SOCKET s = open();
  int value = 1;
  EXPECT_EQ(setsockopt(s, SOL_SOCKET, 0x7777, reinterpret_cast<const char*>(&value), 4), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
  EXPECT_EQ(shutdown(s, SD_BOTH), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
  char buffer[4];
  EXPECT_EQ(send(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_NE(WSAGetLastError(), 0);
  m_sockets.clear();
  EXPECT_EQ(closesocket(s), 0);
  EXPECT_EQ(closesocket(s), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  EXPECT_EQ(closesocket(INVALID_SOCKET), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

// recv and send refuse the same arguments, before the socket is used.
TEST_F(Winsock, TransfersRefuseBadArgumentsAlike) {
  SOCKET s = open();
  char buffer[4] = {};
  struct Case {
    SOCKET socket;
    char* buffer;
    int length;
    int flags;
    int error;
  };
  const Case cases[] = {
      {INVALID_SOCKET, buffer, 4, 0, WSAENOTSOCK},
      {static_cast<SOCKET>(INT_MAX) + 1, buffer, 4, 0, WSAENOTSOCK},
      {s, buffer, -1, 0, WSAEFAULT},
      {s, nullptr, 4, 0, WSAEFAULT},
      {s, buffer, 4, 2, WSAEOPNOTSUPP}, // MSG_PEEK: no flags are supported
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "length " << c.length << " flags " << c.flags << " error " << c.error);
    WSASetLastError(0);
    EXPECT_EQ(recv(c.socket, c.buffer, c.length, c.flags), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), c.error);
    WSASetLastError(0);
    EXPECT_EQ(send(c.socket, c.buffer, c.length, c.flags), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), c.error);
  }
}

TEST(InetAddr, ReadsDottedQuadsOnly) {
  struct Case {
    const char* text;
    ULONG address;
  };
  const Case cases[] = {
      {"127.0.0.1", 0x0100007F},  {"10.1.2.3", 0x0302010A},     {"127.1", 0x0100007F}, {"255.255.255.255", INADDR_NONE},
      {"256.0.0.1", INADDR_NONE}, {"www.example", INADDR_NONE}, {"", INADDR_NONE},     {"1.2.3.4x", INADDR_NONE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inet_addr(c.text), c.address) << c.text;
  }
  EXPECT_EQ(inet_addr(nullptr), INADDR_NONE);
}

TEST_F(Winsock, GethostbynameGivesIpv4EntriesKeptPerThread) {
  hostent* local = gethostbyname("localhost");
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->h_addrtype, AF_INET);
  EXPECT_EQ(local->h_length, 4);
  ASSERT_NE(local->h_addr_list[0], nullptr);
  ULONG first;
  std::memcpy(&first, local->h_addr_list[0], 4);
  EXPECT_EQ(first, loopback);

  std::thread other([] {
    hostent* entry = gethostbyname("10.9.8.7");
    ASSERT_NE(entry, nullptr);
    ULONG address;
    std::memcpy(&address, entry->h_addr_list[0], 4);
    EXPECT_EQ(address, inet_addr("10.9.8.7"));
  });
  other.join();
  std::memcpy(&first, local->h_addr_list[0], 4);
  EXPECT_EQ(first, loopback) << "another thread's lookup must not overwrite this thread's entry";

  hostent* all = gethostbyname("255.255.255.255");
  ASSERT_NE(all, nullptr);
  std::memcpy(&first, all->h_addr_list[0], 4);
  EXPECT_EQ(first, INADDR_NONE);
}

TEST_F(Winsock, GethostbynameOfAnUnknownNameFails) {
  if (!support::inPrivateNetwork()) {
    GTEST_SKIP() << "names that must not resolve are looked up only in a private network namespace";
  }
  EXPECT_EQ(gethostbyname("nosuch.invalid"), nullptr);
  int error = WSAGetLastError();
  EXPECT_TRUE(error == WSAHOST_NOT_FOUND || error == WSATRY_AGAIN) << error;
}

} // namespace
