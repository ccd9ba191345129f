// IcmpSendEcho against tools/icmp-responder in a private network namespace, over both kinds of
// ICMP socket, and the ICMP.DLL module as LoadLibraryA finds it.

#include "platform/api/Icmp.h"
#include "platform/api/Kernel.h"
#include "platform/icmp/EchoSocket.h"
#include "tools/icmp-responder/LoopbackQueue.h"
#include "tools/icmp-responder/ResponderProcess.h"
#include "tools/icmp-responder/WithoutIcmpSockets.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace platform {

// GoogleTest shows a socket kind by its name, in messages and in the names of the tests.
void PrintTo(EchoSocket::Kind kind, std::ostream* out) {
  *out << (kind == EchoSocket::Kind::Ping ? "PingSocket" : "RawSocket");
}

} // namespace platform

namespace {

IPAddr address(unsigned char last) { return 127U | (last << 24); } // 127.0.0.last in network order

struct Reply {
  ICMP_ECHO_REPLY record;
  unsigned char data[64];
};

class IcmpEcho : public testing::TestWithParam<platform::EchoSocket::Kind> {
protected:
  void SetUp() override {
    if (!fixture::inPrivateNetworkNamespace()) {
      GTEST_SKIP() << "needs a private network namespace (run through tools/netns-run)";
    }
    bool ping = GetParam() == platform::EchoSocket::Kind::Ping;
    ASSERT_TRUE(fixture::prepareEchoNamespace(ping)) << "cannot set the namespace's ICMP sysctls";
    std::shared_ptr<platform::EchoSocket> probe = platform::EchoSocket::open();
    ASSERT_NE(probe, nullptr) << "no ICMP socket can be opened here";
    ASSERT_EQ(probe->kind(), GetParam());
    m_handle = IcmpCreateFile();
    ASSERT_NE(m_handle, INVALID_HANDLE_VALUE);
  }

  void TearDown() override {
    if (m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(IcmpCloseHandle(m_handle));
    }
  }

  DWORD echo(IPAddr to, DWORD timeout, UCHAR timeToLive = 127) {
    IP_OPTION_INFORMATION options{};
    options.Ttl = timeToLive;
    std::memset(&m_reply, 0, sizeof m_reply);
    return IcmpSendEcho(m_handle, to, nullptr, 0, &options, &m_reply, sizeof(ICMP_ECHO_REPLY), timeout);
  }

  HANDLE m_handle = nullptr;
  Reply m_reply{};
};

TEST_P(IcmpEcho, ReplyCarriesAddressAndRoundTripOfTheResponderDelay) {
  fixture::ResponderProcess responder({"127.0.0.2=30"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  ASSERT_EQ(echo(address(2), 1000), 1U);
  EXPECT_EQ(m_reply.record.Address, address(2));
  EXPECT_EQ(m_reply.record.Status, IP_SUCCESS);
  EXPECT_GE(m_reply.record.RoundTripTime, 30U);
  // To the microsecond (Reserved), the delay the responder really applied and the loopback crossings.
  std::vector<long long> applied = responder.appliedDelays("127.0.0.2", 1, 2000);
  ASSERT_EQ(applied.size(), 1U);
  long long roundTrip = m_reply.record.RoundTripTime * 1000LL + m_reply.record.Reserved;
  EXPECT_GE(roundTrip, applied[0]);
  EXPECT_LE(roundTrip, applied[0] + fixture::TRANSIT_MICROSECONDS);
  EXPECT_EQ(m_reply.record.DataSize, 0);
}

TEST_P(IcmpEcho, RequestLeavesWithTheGivenTimeToLive) {
  fixture::ResponderProcess responder({"127.0.0.2=0"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  ASSERT_EQ(echo(address(2), 1000, 127), 1U);
  ASSERT_EQ(echo(address(2), 1000, 5), 1U);
  ASSERT_EQ(echo(address(2), 1000, 0), 1U); // the system's default
  std::vector<std::string> requests = responder.requests(3, 2000);
  ASSERT_EQ(requests.size(), 3U);
  EXPECT_NE(requests[0].find("request 127.0.0.2 from 127.0.0.1 ttl 127 "), std::string::npos) << requests[0];
  EXPECT_NE(requests[1].find(" ttl 5 "), std::string::npos) << requests[1];
  EXPECT_NE(requests[2].find(" ttl 64 "), std::string::npos) << requests[2];
}

TEST_P(IcmpEcho, UnansweredEchoWaitsItsTimeOut) {
  fixture::ResponderProcess responder({"127.0.0.2=drop"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  for (IPAddr to : {address(2), address(3)}) { // dropped, and never listed
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(echo(to, 150), 0U);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(GetLastError(), IP_REQ_TIMED_OUT);
    EXPECT_GE(waited.count(), 150);
    EXPECT_LT(waited.count(), 1000);
  }
}

// The first echo times out; its reply comes late, while the second echo waits for its own.
TEST_P(IcmpEcho, LateReplyToAnEarlierEchoIsPassedOver) {
  fixture::ResponderProcess responder({"127.0.0.2=150,250"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  EXPECT_EQ(echo(address(2), 50), 0U);
  ASSERT_EQ(echo(address(2), 1000), 1U);
  EXPECT_GE(m_reply.record.RoundTripTime, 250U);
}

// Another handle (its own identifier) gets a quick reply while this one's echo is dropped.
TEST_P(IcmpEcho, ReplyToAnotherHandlesEchoIsPassedOver) {
  fixture::ResponderProcess responder({"127.0.0.2=drop,0"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  pid_t waiter = support::currentThreadId();
  std::thread other([waiter] {
    // Echo once this handle's own echo waits for its reply.
    EXPECT_TRUE(support::untilAsleep(waiter));
    HANDLE handle = IcmpCreateFile();
    Reply reply{};
    EXPECT_EQ(IcmpSendEcho(handle, address(2), nullptr, 0, nullptr, &reply, sizeof reply, 1000), 1U);
    IcmpCloseHandle(handle);
  });
  EXPECT_EQ(echo(address(2), 300), 0U);
  EXPECT_EQ(GetLastError(), IP_REQ_TIMED_OUT);
  other.join();
}

TEST_P(IcmpEcho, ReplyFromAnotherHostIsPassedOver) {
  fixture::ResponderProcess responder({"127.0.0.2=0/127.0.0.3"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  EXPECT_EQ(echo(address(2), 200), 0U);
  EXPECT_EQ(GetLastError(), IP_REQ_TIMED_OUT);
  EXPECT_EQ(responder.requests(1, 1000).size(), 1U);
}

TEST_P(IcmpEcho, RequestDataComesBackAfterTheRecord) {
  fixture::ResponderProcess responder({"127.0.0.2=0"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  char data[] = "tamsa echo";
  ASSERT_EQ(IcmpSendEcho(m_handle, address(2), data, sizeof data, nullptr, &m_reply, sizeof m_reply, 1000), 1U);
  ASSERT_EQ(m_reply.record.DataSize, sizeof data);
  EXPECT_EQ(m_reply.record.Data, static_cast<void*>(m_reply.data));
  EXPECT_STREQ(reinterpret_cast<const char*>(m_reply.data), data);
}

// Nothing of a request can be guessed from the process: two handles get identifiers and first
// sequence numbers of their own at random (the same pair twice has one chance in 2^32), each
// request carries 10 bytes of the platform's own ahead of the caller's data, and the caller sees
// only its data come back.
TEST_P(IcmpEcho, IdentifiersAndSequencesAreRandomAndThePrefixIsThePlatformsOwn) {
  fixture::ResponderProcess responder({"127.0.0.2=0"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  HANDLE other = IcmpCreateFile();
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  ASSERT_EQ(echo(address(2), 1000), 1U);
  EXPECT_EQ(m_reply.record.DataSize, 0);
  Reply reply{};
  char data[] = "abc";
  ASSERT_EQ(IcmpSendEcho(other, address(2), data, 3, nullptr, &reply, sizeof reply, 1000), 1U);
  EXPECT_EQ(reply.record.DataSize, 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(reply.data), 3), "abc");
  IcmpCloseHandle(other);
  std::vector<std::string> requests = responder.requests(2, 2000);
  ASSERT_EQ(requests.size(), 2U);
  int identifiers[2] = {};
  int sequences[2] = {};
  int sizes[2] = {};
  for (int index = 0; index < 2; ++index) {
    std::size_t at = requests[index].find(" id ");
    ASSERT_NE(at, std::string::npos) << requests[index];
    ASSERT_EQ(std::sscanf(requests[index].c_str() + at, " id %d seq %d size %d", &identifiers[index], &sequences[index],
                          &sizes[index]),
              3)
        << requests[index];
  }
  EXPECT_FALSE(identifiers[0] == identifiers[1] && sequences[0] == sequences[1]) << requests[0] << requests[1];
  EXPECT_FALSE(sequences[0] == 1 && sequences[1] == 1) << "sequences start from 1";
  EXPECT_EQ(sizes[0], 10) << requests[0]; // the data after the 8-byte header
  EXPECT_EQ(sizes[1], 10 + 3) << requests[1];
}

// Four echoes in flight at once on one handle, each answered after its own delay: by the time the
// slowest is answered the quicker ones are, and each round trip is its own.
TEST_P(IcmpEcho, EchoesInFlightCompleteEachByItsOwnReply) {
  fixture::ResponderProcess responder({"127.0.0.2=90", "127.0.0.3=10", "127.0.0.4=drop", "127.0.0.5=50"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  const unsigned delays[] = {90, 10, 0, 50};
  const char* const hosts[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"};
  Reply replies[4];
  HANDLE events[4];
  for (int index = 0; index < 4; ++index) {
    std::memset(&replies[index], 0xAB, sizeof replies[index]);
    events[index] = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    SetLastError(0);
    EXPECT_EQ(IcmpSendEcho2(m_handle, events[index], nullptr, nullptr, address(static_cast<unsigned char>(2 + index)),
                            nullptr, 0, nullptr, &replies[index], sizeof replies[index], 400),
              0U);
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
  }
  ASSERT_EQ(WaitForSingleObject(events[0], 5000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(events[1], 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(events[3], 0), WAIT_OBJECT_0);
  for (int index : {0, 1, 3}) {
    ASSERT_EQ(IcmpParseReplies(&replies[index], sizeof replies[index]), 1U);
    EXPECT_EQ(replies[index].record.Address, address(static_cast<unsigned char>(2 + index)));
    EXPECT_GE(replies[index].record.RoundTripTime, delays[index]);
    // Each its own: the delay the responder really applied to that host's reply.
    std::vector<long long> applied = responder.appliedDelays(hosts[index], 1, 2000);
    ASSERT_EQ(applied.size(), 1U) << hosts[index];
    EXPECT_TRUE(fixture::fitsAppliedDelay(replies[index].record.RoundTripTime, applied[0]))
        << hosts[index] << ": " << replies[index].record.RoundTripTime << " ms for a reply held " << applied[0]
        << " µs";
  }
  ASSERT_EQ(WaitForSingleObject(events[2], 5000), WAIT_OBJECT_0);
  EXPECT_EQ(IcmpParseReplies(&replies[2], sizeof replies[2]), 0U);
  EXPECT_EQ(GetLastError(), IP_REQ_TIMED_OUT);
  // A synchronous echo on the same handle is answered through the same receiver.
  ASSERT_EQ(echo(address(3), 1000), 1U);
  EXPECT_GE(m_reply.record.RoundTripTime, 10U);
  for (HANDLE event : events) {
    CloseHandle(event);
  }
}

// Closing the handle drops an echo in flight: its area is never written, its event never set.
TEST_P(IcmpEcho, ClosingTheHandleDropsEchoesInFlight) {
  fixture::ResponderProcess responder({"127.0.0.2=200"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  Reply reply;
  std::memset(&reply, 0xAB, sizeof reply);
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(
      IcmpSendEcho2(m_handle, event, nullptr, nullptr, address(2), nullptr, 0, nullptr, &reply, sizeof reply, 5000),
      0U);
  ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
  ASSERT_EQ(responder.requests(1, 2000).size(), 1U);
  EXPECT_TRUE(IcmpCloseHandle(m_handle));
  m_handle = nullptr;
  // Another handle's echo to the same host, answered after the dropped one's reply came back.
  HANDLE other = IcmpCreateFile();
  Reply later{};
  EXPECT_EQ(IcmpSendEcho(other, address(2), nullptr, 0, nullptr, &later, sizeof later, 2000), 1U);
  IcmpCloseHandle(other);
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  Reply untouched;
  std::memset(&untouched, 0xAB, sizeof untouched);
  EXPECT_EQ(std::memcmp(&reply, &untouched, sizeof reply), 0);
  CloseHandle(event);
}

// A synchronous echo answered through the receiver (the handle has sent asynchronously) still
// returns when another thread closes the handle under it.
TEST_P(IcmpEcho, ClosingTheHandleAnswersASynchronousEchoWaitingOnIt) {
  fixture::ResponderProcess responder({"127.0.0.2=0", "127.0.0.3=drop"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  Reply first{};
  IcmpSendEcho2(m_handle, event, nullptr, nullptr, address(2), nullptr, 0, nullptr, &first, sizeof first, 1000);
  ASSERT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
  DWORD replies = 7;
  DWORD error = 0;
  std::thread waiting([&] {
    Reply reply{};
    replies = IcmpSendEcho(m_handle, address(3), nullptr, 0, nullptr, &reply, sizeof reply, 60000);
    error = GetLastError();
  });
  ASSERT_EQ(responder.requests(2, 5000).size(), 2U);
  EXPECT_TRUE(IcmpCloseHandle(m_handle));
  m_handle = nullptr;
  waiting.join();
  EXPECT_EQ(replies, 0U);
  EXPECT_EQ(error, IP_REQ_TIMED_OUT);
  CloseHandle(event);
}

// A request the system has no room for fails at once with IP_NO_RESOURCES, never as an echo left
// unanswered: behind a queue that refuses every request (either kind of socket; a raw one says so
// only when asked), and, on a ping socket, once its send buffer is full of requests a slow queue
// holds (a send never waits for room).
TEST_P(IcmpEcho, ARequestTheSystemHasNoRoomForFailsAtOnceWithNoResources) {
  const IPAddr queued = 127U | (3U << 16) | (1U << 24); // 127.0.3.1, behind the queue
  {
    fixture::LoopbackQueue refusing("10gbit", 0);
    if (!refusing.ready()) {
      GTEST_SKIP() << "the kernel has no htb queue or u32 filter (tc)";
    }
    EXPECT_EQ(echo(queued, 2000), 0U);
    EXPECT_EQ(GetLastError(), IP_NO_RESOURCES);
  }
  if (GetParam() != platform::EchoSocket::Kind::Ping) {
    return;
  }
  fixture::LoopbackQueue holding("8kbit", 100000);
  ASSERT_TRUE(holding.ready());
  std::vector<Reply> replies(4000);
  std::vector<HANDLE> events;
  DWORD status = 0;
  for (Reply& reply : replies) {
    events.push_back(CreateEventA(nullptr, FALSE, FALSE, nullptr));
    if (IcmpSendEcho2(m_handle, events.back(), nullptr, nullptr, queued, nullptr, 0, nullptr, &reply, sizeof reply,
                      60000) == 0 &&
        GetLastError() != ERROR_IO_PENDING) {
      status = GetLastError();
      break;
    }
  }
  EXPECT_EQ(status, IP_NO_RESOURCES) << events.size() << " requests sent";
  EXPECT_GT(events.size(), 1U);
  // Drops the requests still in flight before their areas go.
  EXPECT_TRUE(IcmpCloseHandle(m_handle));
  m_handle = nullptr;
  for (HANDLE event : events) {
    CloseHandle(event);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, IcmpEcho,
                         testing::Values(platform::EchoSocket::Kind::Ping, platform::EchoSocket::Kind::Raw),
                         testing::PrintToStringParamName());

TEST(IcmpSendEcho, RefusesBadHandlesAndSmallReplyAreas) {
  Reply reply{};
  EXPECT_EQ(IcmpSendEcho(INVALID_HANDLE_VALUE, address(1), nullptr, 0, nullptr, &reply, sizeof reply, 10), 0U);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  HANDLE handle = IcmpCreateFile();
  if (handle == INVALID_HANDLE_VALUE) {
    GTEST_SKIP() << "no ICMP socket can be opened here";
  }
  EXPECT_EQ(IcmpSendEcho(handle, address(1), nullptr, 0, nullptr, &reply, sizeof(ICMP_ECHO_REPLY) - 1, 10), 0U);
  EXPECT_EQ(GetLastError(), IP_BUF_TOO_SMALL);
  EXPECT_TRUE(IcmpCloseHandle(handle));
  EXPECT_FALSE(IcmpCloseHandle(handle));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(IcmpModule, FoundByNameWithItsFunctions) {
  if (!platform::EchoSocket::canOpen()) {
    GTEST_SKIP() << "no ICMP socket can be opened here";
  }
  for (const char* name : {"ICMP.DLL", "icmp.dll", "Icmp", "C:\\Windows\\System32\\ICMP.DLL"}) {
    HMODULE module = LoadLibraryA(name);
    ASSERT_NE(module, nullptr) << name;
    EXPECT_EQ(GetProcAddress(module, "IcmpCreateFile"), reinterpret_cast<FARPROC>(&IcmpCreateFile));
    EXPECT_EQ(GetProcAddress(module, "IcmpCloseHandle"), reinterpret_cast<FARPROC>(&IcmpCloseHandle));
    EXPECT_EQ(GetProcAddress(module, "IcmpSendEcho"), reinterpret_cast<FARPROC>(&IcmpSendEcho));
    EXPECT_EQ(GetProcAddress(module, "IcmpSendEcho2"), reinterpret_cast<FARPROC>(&IcmpSendEcho2));
    EXPECT_EQ(GetProcAddress(module, "IcmpParseReplies"), reinterpret_cast<FARPROC>(&IcmpParseReplies));
    EXPECT_EQ(GetProcAddress(module, "IcmpSendEcho2Ex"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(FreeLibrary(module));
  }
  HMODULE module = LoadLibraryA("ICMP.DLL");
  ASSERT_TRUE(FreeLibrary(module));
  EXPECT_EQ(GetProcAddress(module, "IcmpSendEcho"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(FreeLibrary(module));
  EXPECT_EQ(LoadLibraryA("NOSUCH.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

// Without cap_net_raw and with ping sockets closed to every group, the module counts as missing.
TEST(IcmpModule, MissingWhenNoIcmpSocketCanBeOpened) {
  if (!fixture::inPrivateNetworkNamespace()) {
    GTEST_SKIP() << "needs a private network namespace (run through tools/netns-run)";
  }
  int outcome = fixture::runWithoutIcmpSockets([] {
    HMODULE module = LoadLibraryA("ICMP.DLL");
    bool missing = module == nullptr && GetLastError() == ERROR_MOD_NOT_FOUND;
    bool noHandle = IcmpCreateFile() == INVALID_HANDLE_VALUE;
    return missing && noHandle ? 0 : 1;
  });
  EXPECT_EQ(outcome, 0) << "10/11: capabilities could not be changed; -1: no child or sysctl; "
                           "1: the module still loaded";
}

} // namespace
