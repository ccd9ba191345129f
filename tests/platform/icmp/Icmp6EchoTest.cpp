// Icmp6SendEcho2 and Icmp6ParseReplies against tools/icmp-responder in a private network namespace,
// over both kinds of ICMPv6 socket: ::1 and a host the test puts on its loopback interface.

#include "platform/api/Icmp.h"
#include "platform/api/Kernel.h"
#include "platform/icmp/EchoSocket.h"
#include "tools/icmp-responder/ResponderProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <vector>

namespace platform {

// Defined in IcmpEchoTest.cpp, so the two files must be linked into one test program. It sits in
// the enum's own namespace, where GoogleTest's lookup finds it, and PrintToStringParamName uses it
// to name the instances at the end of this file.
void PrintTo(EchoSocket::Kind kind, std::ostream* out); // IcmpEchoTest.cpp

} // namespace platform

namespace {

using Kind = platform::EchoSocket::Kind;

// The responder's header brings the system's socket types, which this file cannot have beside the
// platform's. The platform's sockaddr_in6 has the system's layout; only the family's number differs.
constexpr short PLATFORM_AF_INET6 = 23;
// The tests write and compare the address as raw bytes, so its place is pinned here: it starts at
// offset 8 and the scope follows at 24, which leaves exactly the 16 bytes that address6 indexes
// and memcmp reads.
static_assert(sizeof(sockaddr_in6) == 28 && offsetof(sockaddr_in6, sin6_addr) == 8 &&
              offsetof(sockaddr_in6, sin6_scope_id) == 24);

// ::1, or 2001:db8::last (a documentation prefix: the test's own hosts, which never leave the namespace).
sockaddr_in6 address6(unsigned char last, bool loopback = false) {
  // Zeroing everything first matters: port, flow, scope and the address bytes not set below must
  // be 0. With loopback and last = 1 only byte 15 is set, which gives ::1.
  sockaddr_in6 address{};
  address.sin6_family = PLATFORM_AF_INET6;
  if (!loopback) {
    reinterpret_cast<unsigned char*>(&address.sin6_addr)[0] = 0x20;
    reinterpret_cast<unsigned char*>(&address.sin6_addr)[1] = 0x01;
    reinterpret_cast<unsigned char*>(&address.sin6_addr)[2] = 0x0d;
    reinterpret_cast<unsigned char*>(&address.sin6_addr)[3] = 0xb8;
  }
  reinterpret_cast<unsigned char*>(&address.sin6_addr)[15] = last;
  return address;
}

// A reply area with room behind the record, so its size passes the check for a bare
// ICMPV6_ECHO_REPLY.
struct Reply6 {
  ICMPV6_ECHO_REPLY record;
  unsigned char data[64];
};

class Icmp6Echo : public testing::TestWithParam<Kind> {
protected:
  // The sysctls come first because they decide which kind of socket can be opened. The probe then
  // proves that the kind is the one this instance is named for; without it a Ping instance could
  // run over a raw socket and still pass.
  void SetUp() override {
    if (!fixture::inPrivateNetworkNamespace()) {
      GTEST_SKIP() << "needs a private network namespace (run through tools/netns-run)";
    }
    ASSERT_TRUE(fixture::prepareEchoNamespace(GetParam() == Kind::Ping)) << "cannot set the namespace's ICMP sysctls";
    for (const char* host : {"2001:db8::2", "2001:db8::3", "2001:db8::4"}) {
      ASSERT_TRUE(fixture::addLoopbackAddress6(host)) << host;
    }
    std::shared_ptr<platform::EchoSocket> probe = platform::EchoSocket::open(platform::EchoSocket::Family::Ipv6);
    ASSERT_NE(probe, nullptr) << "no ICMPv6 socket can be opened here";
    ASSERT_EQ(probe->kind(), GetParam());
    m_handle = Icmp6CreateFile();
    ASSERT_NE(m_handle, INVALID_HANDLE_VALUE);
  }

  void TearDown() override {
    // GoogleTest runs TearDown even after SetUp has skipped or failed: the handle is null if SetUp
    // stopped before creating it, and INVALID_HANDLE_VALUE if the creation failed.
    if (m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(IcmpCloseHandle(m_handle));
    }
  }

  // Without an event the call waits and returns the number of replies. With one it returns 0 and
  // ERROR_IO_PENDING, and the reply area must then stay alive until the event is set, which is why
  // such callers pass their own.
  DWORD echo(sockaddr_in6 to, DWORD timeout, UCHAR hopLimit = 127, HANDLE event = nullptr, Reply6* reply = nullptr) {
    IP_OPTION_INFORMATION options{};
    options.Ttl = hopLimit;
    // An all-zero source address leaves the choice to the system; the responder's log shows that
    // it picks the destination's own address, both being on loopback.
    sockaddr_in6 source{};
    source.sin6_family = PLATFORM_AF_INET6;
    Reply6* area = reply != nullptr ? reply : &m_reply;
    // Cleared before each echo, so that no value from an earlier reply can satisfy a check.
    std::memset(area, 0, sizeof *area);
    return Icmp6SendEcho2(m_handle, event, nullptr, nullptr, &source, &to, nullptr, 0, &options, area, sizeof *area,
                          timeout);
  }

  HANDLE m_handle = nullptr;
  Reply6 m_reply{};
};

TEST_P(Icmp6Echo, ReplyCarriesTheHostAndTheRoundTripOfItsDelay) {
  fixture::ResponderProcess responder({"::1=30", "2001:db8::2=10"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  struct Case {
    sockaddr_in6 to;
    const char* host;
    unsigned delay;
  } cases[] = {{address6(1, true), "::1", 30}, {address6(2), "2001:db8::2", 10}};
  for (const Case& c : cases) {
    ASSERT_EQ(echo(c.to, 1000), 1U);
    EXPECT_EQ(std::memcmp(m_reply.record.Address.sin6_addr, &c.to.sin6_addr, 16), 0);
    EXPECT_EQ(m_reply.record.Status, IP_SUCCESS);
    EXPECT_GE(m_reply.record.RoundTripTime, c.delay);
    // The delay the responder really applied, and the loopback crossings.
    std::vector<long long> applied = responder.appliedDelays(c.host, 1, 2000);
    ASSERT_EQ(applied.size(), 1U) << c.host;
    EXPECT_TRUE(fixture::fitsAppliedDelay(m_reply.record.RoundTripTime, applied[0]))
        << c.host << ": " << m_reply.record.RoundTripTime << " ms for a reply held " << applied[0] << " µs";
  }
  // The third echo of this test, so it is requests[2] below, while requests[0] is the one to ::1
  // with the default hop limit of 127.
  ASSERT_EQ(echo(address6(2), 1000, 5), 1U);
  std::vector<std::string> requests = responder.requests(3, 2000);
  ASSERT_EQ(requests.size(), 3U);
  EXPECT_NE(requests[0].find("request ::1 from ::1 ttl 127 "), std::string::npos) << requests[0];
  EXPECT_NE(requests[2].find("request 2001:db8::2 from 2001:db8::2 ttl 5 "), std::string::npos) << requests[2];
}

// Echoes in flight at once, each completed by its own reply, or by its time-out when it was dropped
// or when the reply came from another host; a late reply is passed over.
TEST_P(Icmp6Echo, EchoesInFlightCompleteEachByItsOwnReply) {
  // The script covers one outcome per host: ::2 answers after 60 ms, ::3 never, ::4 at once but
  // with ::2 as the sender, and ::1 after 5 ms.
  fixture::ResponderProcess responder({"2001:db8::2=60", "2001:db8::3=drop", "2001:db8::4=0/2001:db8::2", "::1=5"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  sockaddr_in6 hosts[] = {address6(2), address6(3), address6(4), address6(1, true)};
  Reply6 replies[4];
  HANDLE events[4];
  for (int index = 0; index < 4; ++index) {
    events[index] = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Clears the last error, so that ERROR_IO_PENDING can only come from this echo.
    SetLastError(0);
    EXPECT_EQ(echo(hosts[index], 300, 127, events[index], &replies[index]), 0U);
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
  }
  // A time-out sets the event just as a reply does, so all four are waited for; 5000 ms is far
  // above the 300 ms each echo has.
  for (HANDLE event : events) {
    ASSERT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
  }
  ASSERT_EQ(Icmp6ParseReplies(&replies[0], sizeof replies[0]), 1U);
  // The reply to ::4 also arrives from ::2, and at once. Had it been taken for the answer to this
  // echo, the round trip would be near 0 instead of at least 60 ms.
  EXPECT_GE(replies[0].record.RoundTripTime, 60U);
  ASSERT_EQ(Icmp6ParseReplies(&replies[3], sizeof replies[3]), 1U);
  std::vector<long long> applied = responder.appliedDelays("::1", 1, 2000);
  ASSERT_EQ(applied.size(), 1U);
  EXPECT_TRUE(fixture::fitsAppliedDelay(replies[3].record.RoundTripTime, applied[0]))
      << replies[3].record.RoundTripTime << " ms for a reply held " << applied[0] << " µs";
  // Index 1 was dropped and index 2 was answered by the wrong host; both must end the same way,
  // with no reply and the time-out as the error.
  for (int index : {1, 2}) {
    EXPECT_EQ(Icmp6ParseReplies(&replies[index], sizeof replies[index]), 0U) << index;
    EXPECT_EQ(GetLastError(), IP_REQ_TIMED_OUT);
  }
  for (HANDLE event : events) {
    CloseHandle(event);
  }
}

// A host with no route fails at once, not after its time-out.
TEST_P(Icmp6Echo, HostWithoutARouteFailsAtOnce) {
  // The echo may take 5 s but must fail within 2 s, so a failure that came from waiting out the
  // time-out is told apart.
  auto start = std::chrono::steady_clock::now();
  sockaddr_in6 unrouted = address6(9);
  reinterpret_cast<unsigned char*>(&unrouted.sin6_addr)[4] = 0xff; // 2001:db8:ff00::9, on no interface
  EXPECT_EQ(echo(unrouted, 5000), 0U);
  EXPECT_EQ(GetLastError(), IP_DEST_NO_ROUTE);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

INSTANTIATE_TEST_SUITE_P(Kinds, Icmp6Echo, testing::Values(Kind::Ping, Kind::Raw), testing::PrintToStringParamName());

TEST(Icmp6Module, TheIpv6FunctionsAreInTheModuleAndTakeOnlyTheirOwnHandles) {
  // Both families are needed: the module counts as missing without an ICMP socket, and the handles
  // below are one of each family.
  if (!platform::EchoSocket::canOpen() || !platform::EchoSocket::canOpen(platform::EchoSocket::Family::Ipv6)) {
    GTEST_SKIP() << "no ICMP socket can be opened here";
  }
  HMODULE module = LoadLibraryA("ICMP.DLL");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(GetProcAddress(module, "Icmp6CreateFile"), reinterpret_cast<FARPROC>(&Icmp6CreateFile));
  EXPECT_EQ(GetProcAddress(module, "Icmp6SendEcho2"), reinterpret_cast<FARPROC>(&Icmp6SendEcho2));
  EXPECT_EQ(GetProcAddress(module, "Icmp6ParseReplies"), reinterpret_cast<FARPROC>(&Icmp6ParseReplies));
  FreeLibrary(module);
  HANDLE ipv4 = IcmpCreateFile();
  HANDLE ipv6 = Icmp6CreateFile();
  sockaddr_in6 to = address6(1, true);
  Reply6 reply{};
  EXPECT_EQ(
      Icmp6SendEcho2(ipv4, nullptr, nullptr, nullptr, nullptr, &to, nullptr, 0, nullptr, &reply, sizeof reply, 10), 0U);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(IcmpSendEcho(ipv6, 0x0100007F, nullptr, 0, nullptr, &reply, sizeof reply, 10), 0U);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // One byte less than the record is refused, whatever the real size of the area behind the
  // pointer: the size passed is what counts.
  EXPECT_EQ(Icmp6SendEcho2(ipv6, nullptr, nullptr, nullptr, nullptr, &to, nullptr, 0, nullptr, &reply,
                           sizeof(ICMPV6_ECHO_REPLY) - 1, 10),
            0U);
  EXPECT_EQ(GetLastError(), IP_BUF_TOO_SMALL);
  EXPECT_TRUE(IcmpCloseHandle(ipv4));
  EXPECT_TRUE(IcmpCloseHandle(ipv6));
}

} // namespace
