// The program end to end: batch runs against a page server, FTP greeters and the ICMP echo
// responder in a network namespace of the test's own.

#include "tests/support/EchoNamespaceTest.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tests/support/Program.h"
#include "tools/http-server/FixtureProcess.h"
#include "tools/icmp-responder/LoopbackQueue.h"
#include "tools/icmp-responder/ResponderProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <random>
#include <fstream>
#include <string>
#include <vector>

namespace {

using support::LoopbackServer;

constexpr const char* PAGE_ADDRESS = "http://127.0.0.1/downloadsite.html";
constexpr const char* FAILURE_TEXT = "計測できませんでした。Webが見ることができるかどうか確認してください。";
constexpr const char* PING_HEADING = "名前\t略称\tアドレス\tping 応答時間";
constexpr const char* FTP_HEADING = "名前\t略称\tアドレス\tftp 応答時間";
// How much later than its delay a fixture may answer on a busy machine (timers and wake-ups; a
// sanitizer build on two loaded cores is the slowest case). The delays the tests rank are 30 ms or
// more apart, so the order stays exact.
constexpr int LATE_SLACK = 20;

struct Row {
  std::string name;
  std::string abbreviation;
  std::string address;
  std::string time;
};

// The export text as lines, each of which must end in CR LF.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "the last line has no CR LF";
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::vector<Row> rowsOf(const std::string& text) {
  std::vector<Row> rows;
  std::vector<std::string> lines = linesOf(text);
  for (std::size_t index = 1; index < lines.size(); ++index) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
      std::size_t tab = lines[index].find('\t', start);
      fields.push_back(lines[index].substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) {
        break;
      }
      start = tab + 1;
    }
    EXPECT_EQ(fields.size(), 4u) << lines[index];
    fields.resize(4);
    rows.push_back({fields[0], fields[1], fields[2], fields[3]});
  }
  return rows;
}

std::string abbreviations(const std::vector<Row>& rows) {
  std::string result;
  for (const Row& row : rows) {
    result += row.abbreviation + " ";
  }
  return result;
}

class Batch : public support::EchoNamespaceTest {
protected:
  explicit Batch(bool pingSockets = true) : EchoNamespaceTest(pingSockets) {}
  static std::string settings(const std::string& lines) { return std::string("page\t") + PAGE_ADDRESS + "\n" + lines; }
};

TEST_F(Batch, RanksAsEachResultArrives) {
  fixture::ResponderProcess responder(
      {"127.0.0.11=160", "127.0.0.12=80", "127.0.0.13=120", "127.0.0.14=drop", "127.0.0.15=50"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(support::mirrorListPage({{"A", "Mirror A", "127.0.0.11"},
                                                                    {"B", "Mirror B", "127.0.0.12"},
                                                                    {"C", "Mirror C", "127.0.0.13"},
                                                                    {"D", "Mirror D", "127.0.0.14"},
                                                                    {"E", "Mirror E", "127.0.0.15"}})));
  ASSERT_TRUE(page.listening());
  support::Run run = support::runProgram({"--batch"}, settings("loop\t2\ntimeout\t500\n"));
  ASSERT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  ASSERT_EQ(linesOf(run.out).at(0), PING_HEADING);
  std::vector<Row> rows = rowsOf(run.out);
  ASSERT_EQ(abbreviations(rows), "E B C A D ");
  // Each time is the mean of the delays the responder really applied to that mirror's two echoes
  // (on a busy machine it answers late; delays 30 ms and more apart keep the order).
  for (int index = 0; index < 4; ++index) {
    std::vector<long long> applied = responder.appliedDelays(rows[index].address, 2, 2000);
    ASSERT_EQ(applied.size(), 2u) << rows[index].address;
    EXPECT_TRUE(fixture::fitsMeanOfReplies(support::millisecondsOf(rows[index].time), applied, 500))
        << rows[index].time << " for replies held " << testing::PrintToString(applied) << " µs";
  }
  EXPECT_EQ(rows[4].time, "timeout");
  EXPECT_EQ(rows[0].name, "Mirror E");
  EXPECT_EQ(rows[0].address, "127.0.0.15");
}

TEST_F(Batch, AllTimeOutsGiveThePageOrderReversed) {
  fixture::ResponderProcess responder({"127.0.0.11=drop", "127.0.0.12=drop", "127.0.0.13=drop"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  LoopbackServer page(
      "127.0.0.1", 80,
      LoopbackServer::page(support::mirrorListPage(
          {{"A", "Mirror A", "127.0.0.11"}, {"B", "Mirror B", "127.0.0.12"}, {"C", "Mirror C", "127.0.0.13"}})));
  support::Run run = support::runProgram({"--batch"}, settings("loop\t1\ntimeout\t200\n"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<Row> rows = rowsOf(run.out);
  EXPECT_EQ(abbreviations(rows), "C B A ");
  for (const Row& row : rows) {
    EXPECT_EQ(row.time, "timeout");
  }
}

TEST_F(Batch, APageWithoutMirrorsMeasuresNothing) {
  fixture::ResponderProcess responder({"127.0.0.11=0"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  LoopbackServer page("127.0.0.1", 80, LoopbackServer::page("<HTML><BODY>No mirrors today.</BODY></HTML>\r\n"));
  support::Run run = support::runProgram({"--batch"}, settings(""));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, std::string(PING_HEADING) + "\r\n");
  EXPECT_TRUE(responder.requests(1, 100).empty());
}

TEST_F(Batch, ExportTextByteForByte) {
  // Shift-JIS on the page comes out as UTF-8; an unknown host ranks before a failure.
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(support::mirrorListPage(
                          {{"TK", "\x93\x8c\x8b\x9e", "127.0.0.31"}, {"XX", "Nowhere", "nosuch.invalid"}})));
  support::Run run = support::runProgram({"--batch"}, settings("mode\tftp\nloop\t1\n"));
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, std::string(FTP_HEADING) + "\r\n"
                                                "Nowhere\tXX\tnosuch.invalid\t見つかりません\r\n"
                                                "東京\tTK\t127.0.0.31\t測定できません\r\n");
}

TEST_F(Batch, UnknownHostsAreNotFoundInBothModes) {
  fixture::ResponderProcess responder({"127.0.0.11=0"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(support::mirrorListPage({{"N", "No such", "nosuch.invalid"}})));
  for (const char* mode : {"", "mode\tftp\n"}) {
    support::Run run = support::runProgram({"--batch"}, settings(std::string(mode) + "loop\t1\n"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<Row> rows = rowsOf(run.out);
    ASSERT_EQ(rows.size(), 1u) << mode;
    EXPECT_EQ(rows[0].time, "見つかりません") << mode;
  }
}

TEST_F(Batch, FtpModeTimesTheGreetings) {
  fixture::ResponderProcess responder({"127.0.0.21=0", "127.0.0.22=0", "127.0.0.23=0", "127.0.0.24=0"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  LoopbackServer twoAnswers(
      "127.0.0.21", 21,
      LoopbackServer::InTurn{{LoopbackServer::greetingAfter(100), LoopbackServer::greetingAfter(300)}});
  LoopbackServer silent(
      "127.0.0.23", 21,
      LoopbackServer::InTurn{{LoopbackServer::silent(), LoopbackServer::silent(), LoopbackServer::silent()}});
  LoopbackServer closes("127.0.0.24", 21,
                        LoopbackServer::InTurn{{LoopbackServer::closeAtOnce(), LoopbackServer::closeAtOnce(),
                                                LoopbackServer::closeAtOnce()}});
  ASSERT_TRUE(twoAnswers.listening() && silent.listening() && closes.listening());
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(support::mirrorListPage({{"A", "Two answers", "127.0.0.21"},
                                                                    {"R", "Refused", "127.0.0.22"},
                                                                    {"S", "Silent", "127.0.0.23"},
                                                                    {"C", "Closes", "127.0.0.24"}})));
  support::Run run = support::runProgram({"--batch"}, settings("mode\tftp\nloop\t3\ntimeout\t400\n"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(linesOf(run.out).at(0), FTP_HEADING);
  std::vector<Row> rows = rowsOf(run.out);
  ASSERT_EQ(abbreviations(rows), "C A S R ");
  EXPECT_LE(support::millisecondsOf(rows[0].time), 5) << rows[0].time;
  // The millisecond tick counter may read a 100 ms wait as 99 ms; the refused attempt is not in the
  // mean (which would be 133 ms with it).
  int mean = support::millisecondsOf(rows[1].time);
  EXPECT_GE(mean, 198) << rows[1].time;
  EXPECT_LE(mean, 200 + LATE_SLACK) << rows[1].time;
  EXPECT_EQ(rows[2].time, "timeout");
  EXPECT_EQ(rows[3].time, "測定できません");
  // Three silent attempts, each bounded by the time-out.
  EXPECT_GE(run.seconds, 1.2);
  EXPECT_LT(run.seconds, 6.0);
  EXPECT_TRUE(responder.requests(1, 100).empty()) << "FTP mode sends no echo";
}

TEST_F(Batch, LoopCountAndTimeOutFromTheSettings) {
  struct Case {
    const char* lines;
    std::size_t echoes;
    const char* time;
  } cases[] = {
      {"", 3, nullptr},
      {"loop\t12\n", 8, nullptr},
      {"loop\t5\n", 5, nullptr},
      {"loop\t-1\n", 3, nullptr},
      {"loop\t4294967295\n", 1, nullptr},
      {"loop\t0\n", 0, "timeout"},
      {"loop\t1\ntimeout\t100\n", 1, "timeout"},
  };
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(support::mirrorListPage({{"A", "Mirror A", "127.0.0.11"}})));
  for (const Case& c : cases) {
    fixture::ResponderProcess responder({"127.0.0.11=200"});
    ASSERT_TRUE(responder.ready()) << responder.error();
    support::Run run = support::runProgram({"--batch"}, settings(c.lines));
    EXPECT_EQ(run.exitCode, 0) << c.lines << run.err;
    EXPECT_EQ(responder.requests(c.echoes + 1, 300).size(), c.echoes) << c.lines;
    std::vector<Row> rows = rowsOf(run.out);
    ASSERT_EQ(rows.size(), 1u) << c.lines;
    if (c.time != nullptr) {
      EXPECT_EQ(rows[0].time, c.time) << c.lines;
    } else {
      EXPECT_GE(support::millisecondsOf(rows[0].time), 198) << c.lines << rows[0].time;
    }
  }
}

// A time-out written past 2147483647 wraps below 0; it counts as the one-minute cap in both modes,
// so that answered mirrors keep their times (and a silent one costs a minute, not 49.7 days).
TEST_F(Batch, ATimeOutWrittenPastTheLargestNumberMeasuresInBothModes) {
  struct Case {
    const char* lines;
  } cases[] = {
      {"loop\t1\ntimeout\t4294967295\n"},
      {"loop\t1\ntimeout\t4294967295\nparallel\t2\n"},
      {"loop\t1\ntimeout\t4294967295\nmode\tftp\n"},
      {"loop\t1\ntimeout\t4294967295\nmode\tftp\nparallel\t2\n"},
  };
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(
                          support::mirrorListPage({{"A", "Mirror A", "127.0.0.11"}, {"B", "Mirror B", "127.0.0.12"}})));
  for (const Case& c : cases) {
    fixture::ResponderProcess responder({"127.0.0.11=60", "127.0.0.12=90"});
    ASSERT_TRUE(responder.ready()) << responder.error();
    LoopbackServer greeterA("127.0.0.11", 21, LoopbackServer::greetingAfter(60));
    LoopbackServer greeterB("127.0.0.12", 21, LoopbackServer::greetingAfter(90));
    ASSERT_TRUE(greeterA.listening() && greeterB.listening());
    support::Run run = support::runProgram({"--batch"}, settings(c.lines));
    ASSERT_TRUE(run.finished) << c.lines;
    EXPECT_EQ(run.exitCode, 0) << c.lines << run.err;
    std::vector<Row> rows = rowsOf(run.out);
    ASSERT_EQ(abbreviations(rows), "A B ") << c.lines << run.out;
    EXPECT_GE(support::millisecondsOf(rows[0].time), 58) << c.lines << rows[0].time;
    EXPECT_GE(support::millisecondsOf(rows[1].time), 88) << c.lines << rows[1].time;
  }
}

TEST_F(Batch, PageAddressFromTheSettings) {
  LoopbackServer page("127.0.0.7", 80,
                      LoopbackServer::page(support::mirrorListPage({{"N", "Nowhere", "nosuch.invalid"}})));
  support::Run run =
      support::runProgram({"--batch"}, "page\thttp://127.0.0.7/lists/mirrors.html\nmode\tftp\nloop\t1\n");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> requests = page.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0],
            "GET /lists/mirrors.html HTTP/1.0\r\nHost: 127.0.0.7\r\nUser-Agent: tamsa/net/HttpClient r1\r\n\r\n");
  EXPECT_EQ(rowsOf(run.out).size(), 1u);
}

TEST_F(Batch, ProxyFromTheSettingsOrTheEnvironment) {
  struct Case {
    const char* what;
    std::string settings;
    std::map<std::string, std::string> environment;
    const char* proxy;
  } cases[] = {
      {"settings file", "proxy\t127.0.0.9\nproxyport\t8080\nmode\tftp\nloop\t1\n", {}, "127.0.0.9"},
      {"http_proxy", "mode\tftp\nloop\t1\n", {{"http_proxy", "http://someone:secret@127.0.0.9:8080/"}}, "127.0.0.9"},
      {"HTTP_PROXY", "mode\tftp\nloop\t1\n", {{"HTTP_PROXY", "127.0.0.9:8080"}}, "127.0.0.9"},
      {"the settings file before the environment",
       "proxy\t127.0.0.8\nproxyport\t8080\nmode\tftp\nloop\t1\n",
       {{"http_proxy", "http://127.0.0.9:8080"}},
       "127.0.0.8"},
  };
  for (const Case& c : cases) {
    LoopbackServer proxy(c.proxy, 8080,
                         LoopbackServer::page(support::mirrorListPage({{"N", "Nowhere", "nosuch.invalid"}})));
    ASSERT_TRUE(proxy.listening()) << c.what;
    support::Run run = support::runProgram({"--batch"}, c.settings, c.environment);
    EXPECT_EQ(run.exitCode, 0) << c.what << run.err;
    std::vector<std::string> requests = proxy.requests();
    ASSERT_EQ(requests.size(), 1u) << c.what;
    EXPECT_EQ(requests[0], "GET http://www.zarnok.example/downloadsite.html HTTP/1.0\r\nHost: www.zarnok.example\r\n"
                           "User-Agent: tamsa/net/HttpClient r1\r\n\r\n")
        << c.what;
    EXPECT_EQ(rowsOf(run.out).size(), 1u) << c.what;
  }
}

TEST_F(Batch, AProxyPortThatIsNotANumberEndsTheRunWithCodeOne) {
  support::Run run = support::runProgram({"--batch"}, settings(""), {{"http_proxy", "http://127.0.0.9:80a/"}});
  ASSERT_TRUE(run.finished) << "a batch run must end however the pass ends";
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(FAILURE_TEXT), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("the proxy of http_proxy, \"127.0.0.9:80a\", has no port from 1 to 65535"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.out, std::string(PING_HEADING) + "\r\n");
}

TEST_F(Batch, AnUnreachablePageServerEndsWithTheMessageAndCodeOne) {
  support::Run run = support::runProgram({"--batch"}, settings(""));
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(FAILURE_TEXT), std::string::npos) << run.err;
  EXPECT_EQ(run.out, std::string(PING_HEADING) + "\r\n");
}

TEST_F(Batch, APageCutOffByAResetKeepsTheRowsReadBefore) {
  std::string page = support::mirrorListPage(
      {{"A", "First", "nosuch.invalid"}, {"B", "Second", "nosuch.invalid"}, {"C", "Third", "nosuch.invalid"}});
  std::string file = std::string("/tmp/zarnok-e2e-page-") + std::to_string(getpid()) + ".html";
  std::ofstream(file, std::ios::binary) << page;
  std::size_t cut = page.find(" <TD><NOBR>C");
  fixture::FixtureProcess server("http-server", {"--file", file, "--mode", "reset-mid-page", "--cut",
                                                 std::to_string(cut), "--pause", "100", "127.0.0.1:80"});
  ASSERT_TRUE(server.ready()) << server.error();
  support::Run run = support::runProgram({"--batch"}, settings("mode\tftp\nloop\t1\n"));
  std::remove(file.c_str());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(FAILURE_TEXT), std::string::npos) << run.err;
  EXPECT_EQ(run.out, std::string(FTP_HEADING) + "\r\nFirst\tA\tnosuch.invalid\t\r\nSecond\tB\tnosuch.invalid\t\r\n")
      << "the rows read before the failure stay, unmeasured";
}

// Neither ping sockets (the namespace allows them to nobody) nor raw sockets (no cap_net_raw).
class BatchWithoutIcmp : public Batch {
protected:
  BatchWithoutIcmp() : Batch(false) {}
};

TEST_F(BatchWithoutIcmp, TheConnectProbeMeasuresAndSaysSo) {
  LoopbackServer greeter("127.0.0.21", 21, LoopbackServer::InTurn{{LoopbackServer::greetingAfter(30)}});
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(support::mirrorListPage({{"A", "Mirror A", "127.0.0.21"}})));
  support::Run run = support::runProgram({"--batch"}, settings("loop\t1\n"), {}, 60, /*withoutRawSockets=*/true);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(linesOf(run.out).at(0), PING_HEADING) << "the heading follows the mode, not the probe";
  std::vector<Row> rows = rowsOf(run.out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_GE(support::millisecondsOf(rows[0].time), 28)
      << "the greeting delay, read with a millisecond tick" << rows[0].time;
  EXPECT_NE(run.err.find("TCP connects to port 21"), std::string::npos) << run.err;
}

// The result value a row's time text stands for; -1 for a row left unmeasured.
int resultOf(const std::string& time) {
  if (time == "timeout") {
    return 1 << 24;
  }
  if (time == "見つかりません") {
    return (1 << 24) + 1;
  }
  if (time == "測定できません") {
    return (1 << 24) + 2;
  }
  return support::millisecondsOf(time);
}

// The export text the one-after-another ranking gives for these rows' results, taken in page
// order: each row goes after every earlier row with a strictly smaller result. `rows` is the list
// as the program left it; `page` the abbreviations in page order.
std::string rankedInPageOrder(const std::vector<Row>& rows, const std::vector<std::string>& page,
                              const char* heading = PING_HEADING) {
  std::vector<const Row*> inPageOrder;
  for (const std::string& abbreviation : page) {
    for (const Row& row : rows) {
      if (row.abbreviation == abbreviation) {
        inPageOrder.push_back(&row);
      }
    }
  }
  EXPECT_EQ(inPageOrder.size(), page.size()) << "every mirror has one row";
  std::vector<const Row*> ranked;
  for (std::size_t index = 0; index < inPageOrder.size(); ++index) {
    int result = resultOf(inPageOrder[index]->time);
    EXPECT_GE(result, 0) << inPageOrder[index]->abbreviation << " is unmeasured";
    std::size_t rank = 0;
    for (std::size_t earlier = 0; earlier < index; ++earlier) {
      rank += resultOf(inPageOrder[earlier]->time) < result ? 1 : 0;
    }
    ranked.insert(ranked.begin() + static_cast<std::ptrdiff_t>(rank), inPageOrder[index]);
  }
  std::string text = std::string(heading) + "\r\n";
  for (const Row* row : ranked) {
    text += row->name + "\t" + row->abbreviation + "\t" + row->address + "\t" + row->time + "\r\n";
  }
  return text;
}

struct RandomPage {
  std::vector<support::Mirror> mirrors;
  std::vector<std::string> responses; // for the echo responder
  std::vector<std::string> abbreviations;
};

// 50 mirrors: most answer after one of a few delays (so many results tie), some never answer,
// and some names cannot be resolved.
RandomPage randomPage(unsigned seed) {
  std::mt19937 random(seed);
  const int delays[] = {0, 3, 3, 10, 10, 10, 25, 60};
  RandomPage page;
  for (int index = 0; index < 50; ++index) {
    std::string abbreviation = "M" + std::to_string(index);
    std::string address = "127.0.1." + std::to_string(index + 1);
    int kind = static_cast<int>(random() % 10);
    if (kind == 0) {
      page.responses.push_back(address + "=drop");
    } else if (kind == 1) {
      address = "nosuch-" + std::to_string(index) + ".invalid";
    } else {
      page.responses.push_back(address + "=" + std::to_string(delays[random() % std::size(delays)]));
    }
    page.mirrors.push_back({abbreviation, "Mirror " + std::to_string(index), address});
    page.abbreviations.push_back(abbreviation);
  }
  return page;
}

TEST_F(Batch, ProbedSixteenAtOnceTheRowsArePlacedAsInPageOrder) {
  for (unsigned seed : {1U, 2U, 3U}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    RandomPage random = randomPage(seed);
    fixture::ResponderProcess responder(random.responses);
    ASSERT_TRUE(responder.ready()) << responder.error();
    LoopbackServer page("127.0.0.1", 80, LoopbackServer::page(support::mirrorListPage(random.mirrors)));
    support::Run run = support::runProgram({"--batch"}, settings("loop\t2\ntimeout\t300\nparallel\t16\n"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<Row> rows = rowsOf(run.out);
    ASSERT_EQ(rows.size(), 50U);
    EXPECT_EQ(run.out, rankedInPageOrder(rows, random.abbreviations));
    // Each mirror that answers was sent its two echoes; the silent ones were tried too.
    EXPECT_EQ(responder.requests(2 * random.responses.size(), 2000).size(), 2 * random.responses.size());
  }
}

// Delays 30 ms or more apart, silent mirrors and unknown names: noise cannot reorder them, so
// probing 16 at once gives the one-after-another pass's list, row for row.
TEST_F(Batch, ProbedSixteenAtOnceTheListIsTheSequentialOne) {
  std::vector<support::Mirror> mirrors;
  std::vector<std::string> responses;
  std::mt19937 random(7);
  std::vector<int> delays;
  for (int index = 0; index < 20; ++index) {
    delays.push_back(10 + 30 * index);
  }
  std::shuffle(delays.begin(), delays.end(), random);
  for (int index = 0; index < 26; ++index) {
    std::string address = "127.0.2." + std::to_string(index + 1);
    if (index < 20) {
      responses.push_back(address + "=" + std::to_string(delays[static_cast<std::size_t>(index)]));
    } else if (index < 23) {
      responses.push_back(address + "=drop");
    } else {
      address = "nosuch-" + std::to_string(index) + ".invalid";
    }
    mirrors.push_back({"M" + std::to_string(index), "Mirror " + std::to_string(index), address});
  }
  std::shuffle(mirrors.begin(), mirrors.end(), random);
  fixture::ResponderProcess responder(responses);
  ASSERT_TRUE(responder.ready()) << responder.error();
  LoopbackServer page("127.0.0.1", 80, LoopbackServer::page(support::mirrorListPage(mirrors)));
  const std::string common = "loop\t1\ntimeout\t800\n";
  support::Run sequential = support::runProgram({"--batch"}, settings(common));
  support::Run parallel = support::runProgram({"--batch"}, settings(common + "parallel\t16\n"));
  ASSERT_EQ(sequential.exitCode, 0) << sequential.err;
  ASSERT_EQ(parallel.exitCode, 0) << parallel.err;
  std::vector<Row> one = rowsOf(sequential.out);
  std::vector<Row> many = rowsOf(parallel.out);
  ASSERT_EQ(one.size(), mirrors.size());
  ASSERT_EQ(many.size(), mirrors.size());
  for (std::size_t index = 0; index < one.size(); ++index) {
    SCOPED_TRACE(testing::Message() << "row " << index);
    EXPECT_EQ(many[index].name + "\t" + many[index].abbreviation + "\t" + many[index].address,
              one[index].name + "\t" + one[index].abbreviation + "\t" + one[index].address);
    int sequentialResult = resultOf(one[index].time);
    int parallelResult = resultOf(many[index].time);
    if (sequentialResult >= 1 << 24) {
      EXPECT_EQ(many[index].time, one[index].time);
    } else {
      // Each run's time is the delay the responder really applied to that run's echo (the
      // sequential run's reply left first).
      std::vector<long long> applied = responder.appliedDelays(one[index].address, 2, 2000);
      ASSERT_EQ(applied.size(), 2u) << one[index].address;
      EXPECT_TRUE(fixture::fitsMeanOfReplies(sequentialResult, {applied[0]}, 800))
          << one[index].time << " for a reply held " << applied[0] << " µs";
      EXPECT_TRUE(fixture::fitsMeanOfReplies(parallelResult, {applied[1]}, 800))
          << many[index].time << " for a reply held " << applied[1] << " µs";
    }
  }
}

// FTP mode with parallel 3: eight greeters that each answer after 150 to 220 ms, and never more
// than three connections open at once; the list is the rule applied in page order.
TEST_F(Batch, ProbedThreeAtOnceInFtpModeWithThreeConnectionsAtMost) {
  std::atomic<int> open{0};
  std::atomic<int> most{0};
  std::vector<std::unique_ptr<LoopbackServer>> greeters;
  std::vector<support::Mirror> mirrors;
  std::vector<std::string> page;
  const int delays[] = {220, 150, 150, 200, 170, 150, 220, 180};
  for (int index = 0; index < 8; ++index) {
    std::string address = "127.0.3." + std::to_string(index + 1);
    int delay = delays[index];
    greeters.push_back(std::make_unique<LoopbackServer>(
        address.c_str(), 21, [&open, &most, delay](LoopbackServer::Connection& connection) {
          int now = ++open;
          for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
          }
          connection.pause(delay);
          --open;
          connection.send("220 ready\r\n");
        }));
    ASSERT_TRUE(greeters.back()->listening());
    mirrors.push_back({"F" + std::to_string(index), "Greeter " + std::to_string(index), address});
    page.push_back("F" + std::to_string(index));
  }
  LoopbackServer server("127.0.0.1", 80, LoopbackServer::page(support::mirrorListPage(mirrors)));
  support::Run run = support::runProgram({"--batch"}, settings("mode\tftp\nloop\t2\ntimeout\t2000\nparallel\t3\n"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<Row> rows = rowsOf(run.out);
  ASSERT_EQ(rows.size(), 8U);
  EXPECT_EQ(run.out, rankedInPageOrder(rows, page, FTP_HEADING));
  EXPECT_LE(most.load(), 3);
  EXPECT_GE(most.load(), 2) << "the mirrors were not measured at once";
}

// A batch run under a resource limit of the shell's ulimit ("-n 20", "-v 200000").
support::Run runLimited(const std::string& limit, std::vector<std::string> arguments, const std::string& settings) {
  support::Launch launch;
  launch.arguments = std::move(arguments);
  launch.settings = settings;
  launch.wrapper = {"/bin/sh", "-c", "ulimit " + limit + " && exec \"$@\"", "sh"};
  return support::runProgram(launch, 120);
}

// The rows whose time is no measured time.
int unmeasured(const std::vector<Row>& rows) {
  return static_cast<int>(
      std::count_if(rows.begin(), rows.end(), [](const Row& row) { return row.time.find("秒") == std::string::npos; }));
}

// The program's own shortage is never a mirror's result. With 20 descriptors at most, 256 FTP probes
// at once take turns for them: every one of 300 mirrors answering in 100 ms is measured, and standard error
// says once what ran short.
TEST_F(Batch, ShortOfDescriptorsTheProbesTakeTurns) {
#if defined(__SANITIZE_ADDRESS__)
  // UndefinedBehaviorSanitizer checks an object's type through a pipe of its own: with every
  // descriptor taken it cannot make one and reports the first exception it checks as invalid.
  GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
#endif
  fixture::FixtureProcess greeter("ftp-greeter", {"127.0.0.1:21=greet:100"});
  ASSERT_TRUE(greeter.ready()) << greeter.error();
  std::vector<support::Mirror> mirrors;
  for (int index = 0; index < 300; ++index) {
    mirrors.push_back({"M" + std::to_string(index), "Mirror " + std::to_string(index), "127.0.0.1"});
  }
  LoopbackServer page("127.0.0.1", 80, LoopbackServer::page(support::mirrorListPage(mirrors)));
  support::Run run =
      runLimited("-n 20", {"--batch", "--ftp", "--parallel", "256", "--loop", "1", "--timeout", "10000"}, settings(""));
  ASSERT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<Row> rows = rowsOf(run.out);
  ASSERT_EQ(rows.size(), mirrors.size());
  EXPECT_EQ(unmeasured(rows), 0) << run.out;
  EXPECT_EQ(run.err, "zarnok-mirrors: the program ran short of open files (too many open files); its probes take "
                     "turns\n");
}

// With 200 MB of address space, 256 probe threads fit on their small stacks (on 8 MiB ones no
// probe could start; with an arena of the C library's heap for each thread that found the heap
// busy, 64 MiB of address space apiece, only some on a busy machine). Where the system still
// refuses some, the ones made measure every mirror.
TEST_F(Batch, ShortOfAddressSpaceEveryMirrorIsStillMeasured) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory does not fit in 200 MB of address space";
#endif
  std::vector<std::string> responses;
  std::vector<support::Mirror> mirrors;
  for (int index = 0; index < 300; ++index) {
    std::string address = "127.0." + std::to_string(4 + index / 200) + "." + std::to_string(1 + index % 200);
    responses.push_back(address + "=5");
    mirrors.push_back({"M" + std::to_string(index), "Mirror " + std::to_string(index), address});
  }
  fixture::ResponderProcess responder(responses);
  ASSERT_TRUE(responder.ready()) << responder.error();
  fixture::FixtureProcess greeter("ftp-greeter", {"0.0.0.0:21=greet"});
  ASSERT_TRUE(greeter.ready()) << greeter.error();
  LoopbackServer page("127.0.0.1", 80, LoopbackServer::page(support::mirrorListPage(mirrors)));
  for (const char* mode : {"ping", "ftp"}) {
    SCOPED_TRACE(mode);
    std::vector<std::string> arguments = {"--batch", "--parallel", "256", "--loop", "1", "--timeout", "10000"};
    if (std::string(mode) == "ftp") {
      arguments.push_back("--ftp");
    }
    support::Run run = runLimited("-v 200000", arguments, settings(""));
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<Row> rows = rowsOf(run.out);
    ASSERT_EQ(rows.size(), mirrors.size()) << run.err;
    EXPECT_EQ(unmeasured(rows), 0) << run.err;
  }
}

constexpr const char* NO_BUFFERS_LINE =
    "zarnok-mirrors: the system ran short of network buffers or memory; the probes take turns\n";

// Echoes the system refuses to send are the program's own shortage, never a mirror's timeout.
// Behind a slow queue of one packet, 16 probes at once find it full again and again: they take
// turns, and every mirror (the echo responder answers them all) is measured.
TEST_F(Batch, EchoesTheSystemHasNoRoomForTakeTurns) {
  fixture::LoopbackQueue queue("32kbit", 1);
  if (!queue.ready()) {
    GTEST_SKIP() << "the kernel has no htb queue or u32 filter (tc)";
  }
  std::vector<std::string> responses;
  std::vector<support::Mirror> mirrors;
  for (int index = 1; index <= 16; ++index) {
    std::string address = "127.0.3." + std::to_string(index);
    responses.push_back(address + "=5");
    mirrors.push_back({"M" + std::to_string(index), "Mirror " + std::to_string(index), address});
  }
  fixture::ResponderProcess responder(responses);
  ASSERT_TRUE(responder.ready()) << responder.error();
  LoopbackServer page("127.0.0.1", 80, LoopbackServer::page(support::mirrorListPage(mirrors)));
  support::Run run =
      support::runProgram({"--batch", "--parallel", "16", "--loop", "1", "--timeout", "5000"}, settings(""));
  ASSERT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<Row> rows = rowsOf(run.out);
  ASSERT_EQ(rows.size(), mirrors.size());
  EXPECT_EQ(unmeasured(rows), 0) << run.out;
  EXPECT_EQ(run.err, NO_BUFFERS_LINE);
}

// Raw sockets (root, with ping sockets closed) in both families: the kernel hides a refused
// IPv4 request from a raw socket unless asked, and ping sockets tell of an IPv4 one only.
class BatchOverRawSockets : public Batch {
protected:
  BatchOverRawSockets() : Batch(false) {}
};

// Where every echo to a mirror is refused, no probe is left to wait for: the pass stops as a
// failure that says what ran short, sequential or parallel, with ping or raw sockets, IPv4 or IPv6
// (an ICMPv6 ping socket is left out: the kernel does not say when it drops its request).
void expectRefusedEchoesStopThePass(bool rawSockets) {
  fixture::LoopbackQueue queue("10gbit", 0);
  if (!queue.ready()) {
    GTEST_SKIP() << "the kernel has no htb queue or u32 filter (tc)";
  }
  ASSERT_TRUE(fixture::addLoopbackAddress6("2001:db8:3::1"));
  struct Case {
    const char* address;
    const char* parallel;
  } cases[] = {{"127.0.3.1", "1"}, {"127.0.3.1", "4"}, {"2001:db8:3::1", "1"}, {"2001:db8:3::1", "4"}};
  for (const Case& probe : cases) {
    bool ipv6 = std::string(probe.address).find(':') != std::string::npos;
    if (ipv6 && !rawSockets) {
      continue;
    }
    SCOPED_TRACE(std::string(probe.address) + " --parallel " + probe.parallel);
    std::vector<support::Mirror> mirrors;
    for (int index = 0; index < 4; ++index) {
      mirrors.push_back({"M" + std::to_string(index), "Mirror " + std::to_string(index), probe.address});
    }
    LoopbackServer page("127.0.0.1", 80, LoopbackServer::page(support::mirrorListPage(mirrors)));
    support::Run run = support::runProgram({"--batch", "--parallel", probe.parallel, "--loop", "2", "--timeout", "300"},
                                           std::string("page\t") + PAGE_ADDRESS + "\n");
    ASSERT_TRUE(run.finished) << run.err;
    if (run.err.find("ICMP echo is not available") != std::string::npos) {
      GTEST_SKIP() << "no raw ICMP sockets here (they need root)";
    }
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_EQ(run.out.find("timeout"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("the system has no buffer space left"), std::string::npos) << run.err;
  }
}

TEST_F(Batch, EchoesTheSystemRefusesStopThePassAsItsOwnShortage) { expectRefusedEchoesStopThePass(false); }

TEST_F(BatchOverRawSockets, EchoesTheSystemRefusesStopThePassAsItsOwnShortage) { expectRefusedEchoesStopThePass(true); }

} // namespace
