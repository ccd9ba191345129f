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

TEST_F(PingTest, MeanOfTheAnsweredEchoes) {
  struct Case {
    const char* delays;
    int timeout;
    int count;
    int result;
    bool replied;
  };
  const Case cases[] = {
      {"10,20,30", 3000, 3, 20, true},    {"50,drop,drop", 300, 3, 50, true}, {"drop", 150, 3, -1, false},
      {"10,10,11,11", 1000, 4, 10, true}, // 10.5 truncated; one late echo still gives 10
      {"101", 100, 1, -1, false},         // above the time-out
      {"100", 100, 1, 100, true},         // exactly the time-out
      {"0", 100, 0, -1, false},           // nothing sent
      {"0", 100, -2, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.delays << " timeout " << c.timeout << " count " << c.count);
    // On a busy machine a reply can come a millisecond late and change a whole-millisecond mean;
    // a wrong mean is wrong every time, so a case gets three runs to show the exact value.
    int result = 0;
    int replyAddress = 0;
    std::size_t requests = 0;
    for (int run = 0; run < 3; ++run) {
      fixture::ResponderProcess responder({std::string("127.0.0.2=") + c.delays});
      ASSERT_TRUE(responder.ready()) << responder.error();
      tamsa::Ping ping;
      ping.setAddress(RESPONDER);
      ping.setTimeout(c.timeout);
      ping.setCount(c.count);
      result = ping.ping();
      replyAddress = ping.getReplyAddress();
      requests = responder.requests(c.count > 0 ? c.count : 1, c.count > 0 ? 1000 : 50).size();
      if (result == c.result) {
        break;
      }
    }
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(replyAddress, c.replied ? RESPONDER : -1);
    EXPECT_EQ(requests, static_cast<std::size_t>(c.count > 0 ? c.count : 0));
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
  EXPECT_EQ(ping.ping(), 0);
  EXPECT_EQ(ping.echo(300), 0); // only the low 8 bits: 44
  std::vector<std::string> requests = responder.requests(4, 2000);
  ASSERT_EQ(requests.size(), 4U);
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
