// The Windows Sockets subset against real loopback sockets.

#include "platform/api/Kernel.h"
#include "platform/api/Winsock.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/NamespaceHosts.h"
#include "tests/support/UnacceptingListener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

namespace {

using support::LoopbackServer;

// Stored on a little-endian machine as the bytes 7F 00 00 01, so it goes into s_addr without htonl
// and compares directly with four bytes copied out of a host entry.
const ULONG loopback = 0x0100007F; // 127.0.0.1 in network order

// Each test on this fixture runs between one successful start and one cleanup. Sockets recorded in
// m_sockets are closed for the test, also when an ASSERT ends it early.
class Winsock : public testing::Test {
protected:
  // A failed ASSERT here keeps the test body from running, so no test goes on without a started
  // library.
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(0x0101, &data), 0);
    EXPECT_EQ(data.wVersion, 0x0101);
  }
  // Sockets are closed before the cleanup, while the library is still started. The results of
  // closesocket are not checked, because the list may hold an INVALID_SOCKET from a failed open.
  void TearDown() override {
    for (SOCKET s : m_sockets) {
      closesocket(s);
    }
    EXPECT_EQ(WSACleanup(), 0);
  }

  // Uses EXPECT because an ASSERT cannot stand in a function that returns a value. A failed socket
  // is returned and recorded as well, and the caller's next call on it then fails.
  SOCKET open() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_NE(s, INVALID_SOCKET);
    m_sockets.push_back(s);
    return s;
  }

  // Takes the port in host order and returns connect's own result, so that a caller can expect a
  // failure and read WSAGetLastError straight after it.
  static int connectTo(SOCKET s, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<USHORT>(port));
    address.sin_addr.s_addr = loopback;
    return connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }

  // Passes the bound as a four-byte count of milliseconds. The ASSERT leaves only this helper, not
  // the calling test, and the option has to be set before the call it is meant to bound.
  static void setTimeout(SOCKET s, int option, DWORD milliseconds) {
    ASSERT_EQ(setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&milliseconds), 4), 0);
  }

  std::vector<SOCKET> m_sockets;
};

// The cast drops fractions: a wait of 199.9 ms counts as 199 and fails a check for at least 200.
// The steady clock keeps changes of the system time out of the measurement.
long long millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// A plain TEST, because the fixture would already have started the library. The refused start must
// not count: two good starts and one cleanup leave one in force, and the second cleanup leaves
// none. Had the refused one counted, the last socket call would succeed.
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

// The new thread must read 0 although this one has just stored WSAECONNRESET; a value shared by
// the process would show up there. GetLastError reads the same value as WSAGetLastError.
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
  // A send buffer size of zero has to be accepted, and the exchange below must still work after
  // it.
  EXPECT_EQ(setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&zero), 4), 0);
  const char request[] = "GET / HTTP/1.0\r\n\r\n";
  ASSERT_EQ(send(s, request, static_cast<int>(std::strlen(request)), 0), static_cast<int>(std::strlen(request)));
  EXPECT_EQ(server.request(0, 5000), request);
  std::string reply;
  char buffer[64];
  int received;
  // TCP may deliver the reply in pieces, so they are joined until recv gives 0 or SOCKET_ERROR.
  // The check after the loop tells the peer's orderly end from a failure.
  while ((received = recv(s, buffer, sizeof buffer, 0)) > 0) {
    reply.append(buffer, static_cast<std::size_t>(received));
  }
  EXPECT_EQ(received, 0);
  EXPECT_EQ(reply, "HTTP/1.0 200 OK\r\n\r\nbody");
  // The end of the stream is lasting: a further recv gives 0 again instead of waiting or failing.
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
  // Taken after the connect, so that only the wait in recv is measured. The lower limit catches a
  // recv that returns early, the upper one a recv that overruns its bound.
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
  // Sockets from earlier attempts stay open until TearDown, so the connections they made keep
  // their places in the queue and a later attempt finds it full. The first connect that fails is
  // checked and ends the test; FAIL is reached only when all eight succeed.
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

// The thread's socket interrupt ends a wait with no bound of its own (a receive from a silent peer,
// a connect nobody answers) at once with WSAEINTR, however it is set: before the call or during it.
TEST_F(Winsock, TheSocketInterruptEndsWaitsWithoutABound) {
  // Manual-reset and initially unset: once set, it stays set for the waits that follow, until
  // ResetEvent. An auto-reset event would be cleared by the first wait it releases.
  HANDLE interrupt = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE autoReset = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  EXPECT_FALSE(PlatformSetSocketInterrupt(autoReset)) << "an auto-reset event cannot be watched";
  ASSERT_TRUE(PlatformSetSocketInterrupt(interrupt));
  LoopbackServer server(LoopbackServer::silent());
  SOCKET s = open();
  ASSERT_EQ(connectTo(s, server.port()), 0);
  std::thread setter([&] {
    // Set once the receive is waiting, or before it starts: both must end it.
    SetEvent(interrupt);
  });
  char buffer[16];
  EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINTR);
  setter.join();

  // The interrupt is still set from the receive above, so a connect that has to wait must end with
  // WSAEINTR. Connects that find room in the queue may still succeed, hence several attempts.
  support::UnacceptingListener listener;
  for (int attempt = 0; attempt < 8; ++attempt) {
    if (connectTo(open(), listener.port()) == SOCKET_ERROR) {
      EXPECT_EQ(WSAGetLastError(), WSAEINTR);
      break;
    }
  }
  EXPECT_EQ(gethostbyname("localhost"), nullptr) << "a lookup watches the interrupt too";
  EXPECT_EQ(WSAGetLastError(), WSAEINTR);

  ResetEvent(interrupt);
  LoopbackServer greeter(LoopbackServer::greeting("220 ready\r\n"));
  SOCKET answered = open();
  ASSERT_EQ(connectTo(answered, greeter.port()), 0) << "a reset interrupt lets calls through again";
  EXPECT_GT(recv(answered, buffer, sizeof buffer, 0), 0);
  // The thread stops watching the event before its handle is closed; otherwise later socket calls
  // would watch a handle that no longer exists.
  ASSERT_TRUE(PlatformSetSocketInterrupt(nullptr));
  CloseHandle(interrupt);
  CloseHandle(autoReset);
}

TEST_F(Winsock, FailingCallsReportTheirReason) {
  SOCKET s = open();
  int value = 1;
  EXPECT_EQ(setsockopt(s, SOL_SOCKET, 0x7777, reinterpret_cast<const char*>(&value), 4), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
  // The socket was never connected, so there is nothing to shut down. For the send below, only the
  // presence of some error is required, not a particular code.
  EXPECT_EQ(shutdown(s, SD_BOTH), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
  char buffer[4];
  EXPECT_EQ(send(s, buffer, sizeof buffer, 0), SOCKET_ERROR);
  EXPECT_NE(WSAGetLastError(), 0);
  // The test closes this socket itself. Left in the list, it would be closed again in TearDown,
  // when its number might already belong to another socket.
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
  // Each row has one bad argument. The socket s is valid but not connected, so getting the row's
  // code shows that the argument was refused before the connection mattered. In the second row the
  // cast comes before the addition, since INT_MAX + 1 would overflow an int; the result,
  // 2147483648, does not fit one.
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
    // recv has just left the very code expected of send. Without this reset, a send that failed
    // without setting an error would pass.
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
  // The list holds plain byte pointers, so the address is copied out rather than read through a
  // cast that might be misaligned.
  std::memcpy(&first, local->h_addr_list[0], 4);
  EXPECT_EQ(first, loopback);

  // Looks up a different address while this thread still holds its entry. The join makes sure that
  // lookup is over before the entry is read again.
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

  // Unlike inet_addr, a lookup can tell this address from a failure: the entry is not null and its
  // address is INADDR_NONE. The earlier entry is not used from here on, as a new lookup on the
  // same thread may overwrite it.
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
  // Which of the two codes comes back depends on whether a name server gave an answer or none
  // could be reached.
  EXPECT_TRUE(error == WSAHOST_NOT_FOUND || error == WSATRY_AGAIN) << error;
}

} // namespace

namespace {

std::string shown(const addrinfo* entry) {
  if (entry->ai_family == AF_INET) {
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
    ULONG address = ntohl(ipv4->sin_addr.s_addr);
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
           std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
  }
  const auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
  char text[64];
  const UCHAR* b = ipv6->sin6_addr.s6_addr;
  std::snprintf(text, sizeof text, "%02x%02x:%02x%02x:..:%02x%02x%%%lu", b[0], b[1], b[2], b[3], b[14], b[15],
                static_cast<unsigned long>(ipv6->sin6_scope_id));
  return text;
}

// The addresses getaddrinfo gives for a name, in its order, as "a.b.c.d" or "xxxx:xxxx:..:xxxx%zone".
std::vector<std::string> lookUp(const char* name, int family, int flags = 0) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  addrinfo* list = nullptr;
  std::vector<std::string> found;
  int error = getaddrinfo(name, "8080", &hints, &list);
  if (error != 0) {
    // A failed call must leave the list null, which is why nothing is freed on this path, and its
    // return value must also be the thread's last error.
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(WSAGetLastError(), error);
    // With no name server in the namespace, the resolver may say "try again" after the hosts file.
    return {error == WSAHOST_NOT_FOUND || error == WSATRY_AGAIN ? "none" : "error " + std::to_string(error)};
  }
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    // The port lies at the same offset in sockaddr_in and sockaddr_in6, so this one cast serves
    // both families.
    EXPECT_EQ(ntohs(reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_port), 8080);
    found.push_back(shown(entry));
  }
  freeaddrinfo(list);
  return found;
}

} // namespace

// Both families in the system's order, literals (with their zone) without the name service, and a
// family asked for alone; the namespace's /etc/hosts names the test's own hosts. (The resolver reads
// /etc/gai.conf once per process: the end-to-end tests start the program after writing one.)
TEST_F(Winsock, GetaddrinfoGivesBothFamiliesInTheSystemsOrder) {
  if (!support::inPrivateNetwork() || !support::NamespaceHosts::available()) {
    GTEST_SKIP() << "needs a private network namespace with its own /etc (run through tools/netns-run)";
  }
  // Without a route to the IPv6 host, the system would put the IPv4 address first.
  ASSERT_EQ(std::system("ip -6 addr replace 2001:db8::2/128 dev lo nodad"), 0);
  support::NamespaceHosts hosts;
  ASSERT_TRUE(hosts.add("2001:db8::2", "dual.example only6.example"));
  ASSERT_TRUE(hosts.add("127.0.0.2", "dual.example only4.example"));
  const std::string dual6 = "2001:0db8:..:0002%0";
  // A name without an address in the family asked for gives "none". AI_NUMERICHOST does the same
  // to dual.example although the hosts file knows it, because only literals are taken then. The
  // zone %lo comes back as the interface's index, 1.
  struct Case {
    const char* name;
    int family;
    int flags;
    std::vector<std::string> addresses;
  } cases[] = {
      {"dual.example", AF_UNSPEC, 0, {dual6, "127.0.0.2"}},
      {"dual.example", AF_INET, 0, {"127.0.0.2"}},
      {"dual.example", AF_INET6, 0, {dual6}},
      {"only6.example", AF_UNSPEC, 0, {dual6}},
      {"only6.example", AF_INET, 0, {"none"}},
      {"only4.example", AF_INET6, 0, {"none"}},
      {"fe80::1%lo", AF_UNSPEC, AI_NUMERICHOST, {"fe80:0000:..:0001%1"}},
      {"127.0.0.9", AF_UNSPEC, AI_NUMERICHOST, {"127.0.0.9"}},
      {"dual.example", AF_UNSPEC, AI_NUMERICHOST, {"none"}},
      {"nosuch.invalid", AF_UNSPEC, 0, {"none"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookUp(c.name, c.family, c.flags), c.addresses) << c.name << " family " << c.family;
  }

  // Bad requests fail even for a literal address: first a family that is not supported, then a
  // service given by name where lookUp passes a number.
  addrinfo hints{};
  hints.ai_family = 17;
  addrinfo* list = nullptr;
  EXPECT_EQ(getaddrinfo("127.0.0.1", nullptr, &hints, &list), WSAEAFNOSUPPORT);
  EXPECT_EQ(getaddrinfo("127.0.0.1", "http", nullptr, &list), WSATYPE_NOT_FOUND);
}

TEST_F(Winsock, ConnectsOverIpv6) {
  LoopbackServer server("::1", 0, LoopbackServer::http("HTTP/1.0 200 OK\r\n\r\nsix"));
  SOCKET s = socket(AF_INET6, SOCK_STREAM, 0);
  ASSERT_NE(s, INVALID_SOCKET);
  // Recorded by hand, since open makes only IPv4 sockets; TearDown then closes this one too.
  m_sockets.push_back(s);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(static_cast<USHORT>(server.port()));
  address.sin6_addr.s6_addr[15] = 1;
  // The length passed is that of an IPv4 address, 16 bytes. The refusal must leave the socket
  // usable, because the next connect is made on the same one.
  EXPECT_EQ(connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof(sockaddr_in)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT) << "an IPv6 address is 28 bytes";
  ASSERT_EQ(connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const char request[] = "GET / HTTP/1.0\r\n\r\n";
  // The array's size includes the terminating null, which must not be sent: 19 - 1 = 18 bytes.
  ASSERT_EQ(send(s, request, sizeof request - 1, 0), static_cast<int>(sizeof request - 1));
  char buffer[64];
  std::string reply;
  for (int received; (received = recv(s, buffer, sizeof buffer, 0)) > 0;) {
    reply.append(buffer, static_cast<std::size_t>(received));
  }
  EXPECT_EQ(reply, "HTTP/1.0 200 OK\r\n\r\nsix");
}
