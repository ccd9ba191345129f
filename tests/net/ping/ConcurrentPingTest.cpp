// ConcurrentPing against tools/icmp-responder in a private network namespace: many hosts measured
// from many threads over one echo handle, the pacing of the sends, and the stop event.

#include "net/ConcurrentPing.h"
#include "platform/api/Kernel.h"
#include "tools/icmp-responder/ResponderProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

int host(int last) { return 127 | (last << 24); } // 127.0.0.last in network order

class ConcurrentPingTest : public testing::Test {
protected:
  void SetUp() override {
    if (!fixture::inPrivateNetworkNamespace()) {
      GTEST_SKIP() << "needs a private network namespace (run through tools/netns-run)";
    }
    ASSERT_TRUE(fixture::prepareEchoNamespace(true)) << "cannot set the namespace's ICMP sysctls";
  }
};

// Each host's own replies make its result, however the threads' echoes interleave on the handle.
// The results are compared with the delays the responder says it really applied to each host's
// replies: on a busy machine it wakes late.
TEST_F(ConcurrentPingTest, ManyHostsAtOnceEachGetTheMeanOfItsOwnAnsweredEchoes) {
  const char* const cases[] = {"10,20,30", "50,drop,drop", "drop",  "260", // above the time-out
                               "0,0,0",    "90,drop,30",   "5,5,5", "drop,drop,70"};
  const int timeout = 250;
  std::vector<std::string> responses;
  for (std::size_t index = 0; index < std::size(cases); ++index) {
    responses.push_back("127.0.0." + std::to_string(10 + index) + "=" + cases[index]);
  }
  fixture::ResponderProcess responder(responses);
  ASSERT_TRUE(responder.ready()) << responder.error();
  tamsa::ConcurrentPing ping(timeout, 3, nullptr, 40, 1);
  std::vector<int> results(std::size(cases));
  std::vector<std::thread> threads;
  for (std::size_t index = 0; index < std::size(cases); ++index) {
    threads.emplace_back([&, index] { results[index] = ping.measure(host(static_cast<int>(10 + index))); });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(responder.requests(3 * std::size(cases), 2000).size(), 3 * std::size(cases));
  for (std::size_t index = 0; index < std::size(cases); ++index) {
    std::size_t answered = fixture::answeredOf(cases[index], 3);
    std::vector<long long> applied = responder.appliedDelays("127.0.0." + std::to_string(10 + index), answered, 2000);
    ASSERT_EQ(applied.size(), answered) << cases[index];
    EXPECT_TRUE(fixture::fitsMeanOfReplies(results[index], applied, timeout))
        << cases[index] << ": mean " << results[index] << " for replies held " << testing::PrintToString(applied)
        << " µs";
  }
  EXPECT_EQ(tamsa::ConcurrentPing(100, 0, nullptr).measure(host(10)), -1);
}

// Five hosts of one echo each, measured at once: their five sends are paced a gap apart.
TEST_F(ConcurrentPingTest, SendsAreAtLeastTheGapApart) {
  fixture::ResponderProcess responder({"127.0.0.10=0", "127.0.0.11=0", "127.0.0.12=0", "127.0.0.13=0", "127.0.0.14=0"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  tamsa::ConcurrentPing ping(1000, 1, nullptr, 1000, 60);
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  std::vector<int> results(5);
  for (int index = 0; index < 5; ++index) {
    threads.emplace_back([&, index] { results[index] = ping.measure(host(10 + index)); });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(took, 4 * 60 - 1);
  for (int result : results) {
    EXPECT_GE(result, 0);
  }
}

// A host's later echo, taken ahead of time, does not hold back another host's first echo.
TEST_F(ConcurrentPingTest, AnEchoTakenAheadLeavesTheTimeBeforeItFree) {
  fixture::ResponderProcess responder({"127.0.0.10=0", "127.0.0.11=0"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  tamsa::ConcurrentPing ping(1000, 2, nullptr, 400, 50);
  int first = -3;
  int second = -3;
  std::thread early([&] { first = ping.measure(host(10)); });
  ASSERT_EQ(responder.requests(1, 5000).size(), 1U);
  std::thread late([&] { second = ping.measure(host(11)); });
  early.join();
  late.join();
  std::vector<std::string> requests = responder.requests(3, 5000);
  ASSERT_EQ(requests.size(), 3U);
  EXPECT_EQ(requests[0].rfind("request 127.0.0.10 ", 0), 0U) << requests[0];
  EXPECT_EQ(requests[1].rfind("request 127.0.0.11 ", 0), 0U) << requests[1];
  EXPECT_EQ(requests[2].rfind("request 127.0.0.10 ", 0), 0U) << requests[2];
  EXPECT_GE(first, 0);
  EXPECT_GE(second, 0);
}

// A measurement waiting on an unanswered echo, and one waiting for its turn to send, both end
// when the stop event is set.
TEST_F(ConcurrentPingTest, TheStopEventCutsMeasurementsShort) {
  fixture::ResponderProcess responder({"127.0.0.10=drop"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  int waiting = 0;
  int pacing = 0;
  {
    tamsa::ConcurrentPing ping(60000, 2, stop, 60000, 60000);
    std::thread first([&] { waiting = ping.measure(host(10)); });
    ASSERT_EQ(responder.requests(1, 5000).size(), 1U);
    std::thread second([&] { pacing = ping.measure(host(10)); });
    SetEvent(stop);
    first.join();
    second.join();
  }
  EXPECT_EQ(waiting, tamsa::ConcurrentPing::STOPPED);
  EXPECT_EQ(pacing, tamsa::ConcurrentPing::STOPPED);
  CloseHandle(stop);
}

} // namespace
