// Ping against tools/icmp-responder in a private network namespace.

#include "lang/IOException.h"
#include "lang/IllegalArgumentException.h"
#include "net/ConcurrentPing.h"
#include "net/Ping.h"
#include "net/SocketLibrary.h"
#include "tools/icmp-responder/ResponderProcess.h"
#include "tools/icmp-responder/WithoutIcmpSockets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const int RESPONDER = 127 | (2 << 24); // 127.0.0.2 in network order

class PingTest : public testing::Test {
protected:
  // pingSockets false keeps them closed: in a normal user's namespace they cannot be closed again.
  explicit PingTest(bool pingSockets = true) : m_pingSockets(pingSockets) {}

  void SetUp() override {
    if (!fixture::inPrivateNetworkNamespace()) {
      GTEST_SKIP() << "needs a private network namespace (run through tools/netns-run)";
    }
    ASSERT_TRUE(fixture::prepareEchoNamespace(m_pingSockets)) << "cannot set the namespace's ICMP sysctls";
  }

private:
  bool m_pingSockets;
};

class PingWithoutIcmp : public PingTest {
protected:
  PingWithoutIcmp() : PingTest(false) {}
};

TEST_F(PingTest, StartsWithItsDefaults) {
  tamsa::Ping ping;
  EXPECT_EQ(ping.getAddress(), -1);
  EXPECT_EQ(ping.getTimeout(), 8000);
  EXPECT_EQ(ping.getCount(), 1);
  EXPECT_EQ(ping.getReplyAddress(), -1);
  EXPECT_EQ(tamsa::socketLibraryCount.count, 1);
}

// A negative time-out would reach the system as a DWORD of about 49.7 days: both echo clients
// refuse it, and keep what they had.
TEST_F(PingTest, ANegativeTimeOutIsRefused) {
  tamsa::Ping ping;
  ping.setTimeout(0);
  try {
    ping.setTimeout(-1);
    ADD_FAILURE() << "Ping took a negative time-out";
  } catch (tamsa::IllegalArgumentException* exception) {
    std::unique_ptr<tamsa::IllegalArgumentException> owned(exception);
  }
  EXPECT_EQ(ping.getTimeout(), 0);
  try {
    tamsa::ConcurrentPing concurrent(-1, 1, nullptr);
    ADD_FAILURE() << "ConcurrentPing took a negative time-out";
  } catch (tamsa::IllegalArgumentException* exception) {
    std::unique_ptr<tamsa::IllegalArgumentException> owned(exception);
  }
}

// The responder says how long it really held each reply, and the mean is compared with those
// delays: on a busy machine it wakes late, and a reply asked for after 10 ms may leave after 12.
TEST_F(PingTest, MeanOfTheAnsweredEchoes) {
  struct Case {
    const char* delays;
    int timeout;
    int count;
  };
  const Case cases[] = {
      {"10,20,30", 3000, 3}, {"50,drop,drop", 300, 3},
      {"drop", 150, 3},      {"10,10,11,11", 1000, 4}, // 10.5 truncated to 10 when the responder is on time
      {"101", 100, 1},                                 // above the time-out
      {"100", 100, 1},                                 // exactly the time-out
      {"0", 100, 0},                                   // nothing sent
      {"0", 100, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.delays << " timeout " << c.timeout << " count " << c.count);
    fixture::ResponderProcess responder({std::string("127.0.0.2=") + c.delays});
    ASSERT_TRUE(responder.ready()) << responder.error();
    tamsa::Ping ping;
    ping.setAddress(RESPONDER);
    ping.setTimeout(c.timeout);
    ping.setCount(c.count);
    int result = ping.ping();
    EXPECT_EQ(responder.requests(c.count > 0 ? c.count : 1, c.count > 0 ? 1000 : 50).size(),
              static_cast<std::size_t>(c.count > 0 ? c.count : 0));
    std::size_t answered = fixture::answeredOf(c.delays, c.count);
    std::vector<long long> applied = responder.appliedDelays("127.0.0.2", answered, c.count > 0 ? 2000 : 50);
    ASSERT_EQ(applied.size(), answered);
    EXPECT_TRUE(fixture::fitsMeanOfReplies(result, applied, c.timeout))
        << "mean " << result << " for replies held " << testing::PrintToString(applied) << " µs";
    EXPECT_EQ(ping.getReplyAddress(), result != -1 ? RESPONDER : -1);
    // Ping's own round trips to the microsecond: the mean of their truncated values is at most the
    // truncated mean of the exact ones (a rounding mean of 10, 10, 11 and 11 ms would be 11), and
    // one reply in time is its round trip, even when that equals the time-out.
    const tamsa::EchoTally& tally = ping.getTally();
    if (tally.answered > 0) {
      long long exactMean = tally.totalMicroseconds / 1000 / tally.answered;
      EXPECT_LE(result, exactMean) << "round trips of " << tally.totalMicroseconds << " µs in all";
      if (tally.answered == 1) {
        EXPECT_EQ(result, exactMean > c.timeout ? -1 : exactMean) << tally.totalMicroseconds << " µs";
      }
    }
  }
  EXPECT_EQ(tamsa::socketLibraryCount.count, 0);
}

TEST_F(PingTest, EchoesCarryTheTimeToLive) {
  fixture::ResponderProcess responder({"127.0.0.2=0"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  tamsa::Ping ping;
  ping.setAddress(RESPONDER);
  ping.setTimeout(1000);
  ping.setCount(2);
  int first = ping.ping();
  int second = ping.echo(300); // only the low 8 bits: 44
  std::vector<std::string> requests = responder.requests(4, 2000);
  ASSERT_EQ(requests.size(), 4U);
  // Answered at once, or as soon as a busy machine let the responder run.
  std::vector<long long> applied = responder.appliedDelays("127.0.0.2", 4, 2000);
  ASSERT_EQ(applied.size(), 4U);
  EXPECT_TRUE(fixture::fitsMeanOfReplies(first, {applied[0], applied[1]}, 1000)) << first;
  EXPECT_TRUE(fixture::fitsMeanOfReplies(second, {applied[2], applied[3]}, 1000)) << second;
  for (int index = 0; index < 4; ++index) {
    EXPECT_NE(requests[index].find(index < 2 ? " ttl 127 " : " ttl 44 "), std::string::npos) << requests[index];
  }
}

// Without any ICMP socket the module is missing: the constructor raises IOException and keeps nothing.
TEST_F(PingWithoutIcmp, ConstructorRaisesIOExceptionWithoutAnEchoModule) {
  int outcome = fixture::runWithoutIcmpSockets([] {
    try {
      tamsa::Ping ping;
      return 1;
    } catch (tamsa::IOException* raised) {
      std::unique_ptr<tamsa::IOException> failure(raised);
      return tamsa::socketLibraryCount.count == 0 && failure->getCode() != 0 ? 0 : 2;
    }
  });
  EXPECT_EQ(outcome, 0) << "10/11: capabilities could not be changed; -1: no child or sysctl; 1: made; "
                           "2: hold or code wrong";
}

} // namespace
