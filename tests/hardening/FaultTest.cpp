// The real program under faults, in batch mode, each test in a network namespace of its own:
// servers that cut the page, a line of 100 MB, a silent echo responder, no ICMP
// at all, and settings files that cannot be read as text.

#include "tests/hardening/WorkingDirectory.h"
#include "tests/support/EchoNamespaceTest.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tests/support/Program.h"
#include "tools/http-server/FixtureProcess.h"
#include "tools/icmp-responder/ResponderProcess.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using support::LoopbackServer;

constexpr const char* PAGE_SETTINGS = "page\thttp://127.0.0.1/downloadsite.html\n";
constexpr const char* FAILURE_TEXT = "計測できませんでした。Webが見ることができるかどうか確認してください。";
constexpr const char* NO_ECHO_NOTE = "TCP connects to port 21";
constexpr const char* REFUSED_TEXT = "測定できません";

struct Row {
  std::string name;
  std::string abbreviation;
  std::string address;
  std::string time;
};

// The rows of an export text (the heading line skipped); every line must end in CR LF.
std::vector<Row> rowsOf(const std::string& text) {
  std::vector<Row> rows;
  std::size_t start = text.find("\r\n");
  EXPECT_NE(start, std::string::npos) << "no heading line";
  if (start == std::string::npos) {
    return rows;
  }
  for (start += 2; start < text.size();) {
    std::size_t end = text.find("\r\n", start);
    EXPECT_NE(end, std::string::npos) << "the last line has no CR LF";
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::vector<std::string> fields;
    for (std::size_t from = 0;;) {
      std::size_t tab = line.find('\t', from);
      fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
      if (tab == std::string::npos) {
        break;
      }
      from = tab + 1;
    }
    EXPECT_EQ(fields.size(), 4u) << line.substr(0, 200);
    fields.resize(4);
    rows.push_back({fields[0], fields[1], fields[2], fields[3]});
    if (end == std::string::npos) {
      break;
    }
    start = end + 2;
  }
  return rows;
}

std::string abbreviations(const std::vector<Row>& rows) {
  std::string result;
  for (const Row& row : rows) {
    result += row.abbreviation.substr(0, 16) + " ";
  }
  return result;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class Fault : public support::EchoNamespaceTest {
public:
  explicit Fault(bool pingSockets = true) : EchoNamespaceTest(pingSockets) {}

  // A batch run in a fresh folder whose qvsetting.txt holds the given text.
  static support::Run runWith(const std::string& settings, support::Launch launch = {}) {
    launch.arguments = {"--batch"};
    launch.settings = settings;
    return support::runProgram(launch, 120);
  }
};

TEST_F(Fault, APageCutByTheServer) {
  // Cut inside the third mirror's name line: two whole rows have arrived.
  std::string page = support::mirrorListPage(
      {{"A", "Mirror A", "127.0.0.11"}, {"B", "Mirror B", "127.0.0.12"}, {"C", "Mirror C", "127.0.0.13"}});
  std::size_t cut = page.find("Mirror C");
  ASSERT_NE(cut, std::string::npos);
  hardening::WorkingDirectory files;
  writeFile(files.file("page.html"), page);
  struct Case {
    const char* mode;
    int exitCode;
    bool message;
    const char* order;
    const char* time;
  } cases[] = {
      // A reset fails the read: the rows read so far stay, unmeasured, in page order; then the
      // failure message and exit code 1.
      {"reset-mid-page", 1, true, "A B ", ""},
      // An orderly close before the body reaches its Content-Length fails the read the same way.
      {"close-mid-page", 1, true, "A B ", ""},
  };
  for (const Case& c : cases) {
    fixture::FixtureProcess server("http-server", {"--mode", c.mode, "--cut", std::to_string(cut), "--file",
                                                   files.file("page.html"), "127.0.0.1:80"});
    ASSERT_TRUE(server.ready()) << server.error();
    support::Run run = runWith(std::string(PAGE_SETTINGS) + "mode\tftp\nloop\t1\n");
    ASSERT_TRUE(run.finished) << c.mode;
    EXPECT_EQ(run.exitCode, c.exitCode) << c.mode << run.err;
    EXPECT_EQ(run.err.find(FAILURE_TEXT) != std::string::npos, c.message) << c.mode << run.err;
    std::vector<Row> rows = rowsOf(run.out);
    EXPECT_EQ(abbreviations(rows), c.order) << c.mode;
    for (const Row& row : rows) {
      EXPECT_EQ(row.name, "Mirror " + row.abbreviation) << c.mode;
      EXPECT_EQ(row.time, c.time) << c.mode;
    }
  }
}

// Serves a page of two mirrors, with a line of 100 MB first or as the second mirror's
// abbreviation, and checks that the run ends normally with its rows while its peak memory stays
// within a bound of the line's size. The page file is written and served in pieces and the test
// holds no copy, so the program starts small (its peak counts from its start).
void runWithAHundredMegabyteLine(bool asAbbreviation) {
  constexpr std::size_t LINE = 100 * 1000 * 1000;
  hardening::WorkingDirectory files;
  {
    std::ofstream page(files.file("page.html"), std::ios::binary);
    std::string first = support::mirrorListPage({{"A", "Mirror A", "127.0.0.11"}});
    if (!asAbbreviation) {
      page << std::string(1 << 20, 'x');
    } else {
      page << first.substr(0, first.rfind("</TABLE>")) << " <TD><NOBR>";
    }
    const std::string piece(1 << 20, 'x');
    for (std::size_t written = asAbbreviation ? 0 : piece.size(); written < LINE; written += piece.size()) {
      page << piece;
    }
    if (!asAbbreviation) {
      page << "\r\n" << first;
    } else {
      page
          << "</NOBR></TD>\r\n<TD>Huge</TD>\r\n<TD><A HREF=\"ftp://mirror.example/pub/zarnok/\">127.0.0.12</A></TD>\r\n"
          << "</TABLE>\r\n";
    }
  }
  LoopbackServer server("127.0.0.1", 80, LoopbackServer::file(files.file("page.html")));
  ASSERT_TRUE(server.listening());
  support::Run run = Fault::runWith(std::string(PAGE_SETTINGS) + "mode\tftp\nloop\t1\n");
  ASSERT_TRUE(run.finished) << "signal " << run.signal << " after " << run.seconds << " s";
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<Row> rows = rowsOf(run.out);
  EXPECT_EQ(abbreviations(rows), asAbbreviation ? "xxxxxxxxxxxxxxxx A " : "A ");
  for (const Row& row : rows) {
    EXPECT_LE(row.abbreviation.size(), 255u) << "the list gives at most 255 bytes of a text";
  }
  std::printf("a 100 MB line%s: peak resident memory %ld KiB, %.1f s\n", asAbbreviation ? " as an abbreviation" : "",
              run.peakKilobytes, run.seconds);
  // While the line is read its buffer grows by doubling: the old block (at most the line) and
  // the part of the new one written so far (at most the line) are resident together, and the old
  // block is freed after the copy. A field cut from the line is a second copy while the row is
  // made, and the list keeps a third. Beyond that, a small program: 32 MiB.
  // (AddressSanitizer keeps freed blocks in quarantine, so the bound holds without it only.)
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  long lineKilobytes = static_cast<long>(LINE / 1024);
  EXPECT_LT(run.peakKilobytes, (asAbbreviation ? 3 : 2) * lineKilobytes + 32 * 1024);
#endif
}

TEST_F(Fault, AHundredMegabyteLineThatIsNoRow) { runWithAHundredMegabyteLine(false); }

// The list shows the row: its painting must not depend on the length of the field.
TEST_F(Fault, AHundredMegabyteAbbreviation) { runWithAHundredMegabyteLine(true); }

TEST_F(Fault, ASilentEchoResponderTimesOutEveryRow) {
  // The responder answers only an address no mirror has; the kernel answers no echo at all.
  fixture::ResponderProcess responder({"127.0.0.99=0"});
  ASSERT_TRUE(responder.ready()) << responder.error();
  LoopbackServer server(
      "127.0.0.1", 80,
      LoopbackServer::page(support::mirrorListPage(
          {{"A", "Mirror A", "127.0.0.11"}, {"B", "Mirror B", "127.0.0.12"}, {"C", "Mirror C", "127.0.0.13"}})));
  support::Run run = runWith(std::string(PAGE_SETTINGS) + "loop\t2\ntimeout\t300\n");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<Row> rows = rowsOf(run.out);
  // Equal results: the row measured last comes first.
  EXPECT_EQ(abbreviations(rows), "C B A ");
  for (const Row& row : rows) {
    EXPECT_EQ(row.time, "timeout");
  }
  // Every echo was sent and waited for.
  EXPECT_EQ(responder.requests(7, 500).size(), 6u);
  EXPECT_GE(run.seconds, 6 * 0.3);
  EXPECT_EQ(run.err, "");
}

// Root without CAP_NET_RAW (no raw socket), and ping sockets allowed to no group.
class FaultWithoutIcmp : public Fault {
protected:
  FaultWithoutIcmp() : Fault(false) {}
};

TEST_F(FaultWithoutIcmp, TheConnectProbeMeasuresEveryRow) {
  LoopbackServer fast("127.0.0.21", 21, LoopbackServer::InTurn{{LoopbackServer::greetingAfter(20)}});
  LoopbackServer slow("127.0.0.22", 21, LoopbackServer::InTurn{{LoopbackServer::greetingAfter(120)}});
  LoopbackServer middle("127.0.0.23", 21, LoopbackServer::InTurn{{LoopbackServer::greetingAfter(60)}});
  LoopbackServer server(
      "127.0.0.1", 80,
      LoopbackServer::page(support::mirrorListPage(
          {{"S", "Slow", "127.0.0.22"}, {"F", "Fast", "127.0.0.21"}, {"M", "Middle", "127.0.0.23"}})));
  support::Launch launch;
  launch.wrapper = {"/usr/bin/setpriv", "--bounding-set", "-net_raw", "--inh-caps", "-net_raw"};
  support::Run run = runWith(std::string(PAGE_SETTINGS) + "loop\t1\n", launch);
  ASSERT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<Row> rows = rowsOf(run.out);
  ASSERT_EQ(abbreviations(rows), "F M S ");
  int delays[] = {20, 60, 120};
  for (int index = 0; index < 3; ++index) {
    // The tick counter's two readings may lie 1 ms closer together than the greeter's delay.
    EXPECT_GE(support::millisecondsOf(rows[index].time), delays[index] - 1) << rows[index].time;
  }
  EXPECT_EQ(occurrences(run.err, NO_ECHO_NOTE), 1u) << run.err;
  EXPECT_EQ(occurrences(run.err, "\n"), 1u) << "one line: " << run.err;
}

TEST_F(Fault, ControlBytesOfThePageNeverReachTheTerminal) {
  // Escape sequences in a mirror's fields (retitle and clear the terminal, a bell, a delete) come
  // out with each control byte as '?'; the export's own tabs and line ends, and Shift-JIS, stay.
  LoopbackServer server("127.0.0.1", 80,
                        LoopbackServer::page(support::mirrorListPage(
                            {{"\x1b[2J", "\x1b]0;owned\x07\x93\x8c\x8b\x9e\x7f", "127.0.0.11"}})));
  support::Run run = runWith(std::string(PAGE_SETTINGS) + "mode\tftp\nloop\t1\n");
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "名前\t略称\tアドレス\tftp 応答時間\r\n?]0;owned?東京?\t?[2J\t127.0.0.11\t" +
                         std::string(REFUSED_TEXT) + "\r\n");
}

TEST_F(Fault, SettingsFilesThatCannotBeReadAsTextGiveTheDefaultsSilently) {
  // Binary garbage: no byte of it is a letter, so no line can begin with a key.
  std::string garbage;
  unsigned state = 12345;
  for (int index = 0; index < 65536; ++index) {
    state = state * 1103515245u + 12345u;
    unsigned byte = (state >> 16) & 0xFF;
    garbage.push_back(static_cast<char>(byte < 0x80 ? (byte % 4 == 0   ? '\n'
                                                       : byte % 4 == 1 ? '\r'
                                                       : byte % 4 == 2 ? '\0'
                                                                       : '\t')
                                                    : byte));
  }
  struct Case {
    const char* what;
    void (*make)(const std::string& path, const std::string& garbage);
  } cases[] = {
      {"a folder", [](const std::string& path, const std::string&) { mkdir(path.c_str(), 0755); }},
      {"a link to itself",
       [](const std::string& path, const std::string&) { EXPECT_EQ(symlink(path.c_str(), path.c_str()), 0); }},
      // Opens for anyone, root included, and every read fails (EIO at address 0).
      {"a file whose reads fail",
       [](const std::string& path, const std::string&) { EXPECT_EQ(symlink("/proc/self/mem", path.c_str()), 0); }},
      {"binary garbage", [](const std::string& path, const std::string& bytes) { writeFile(path, bytes); }},
      // Would block the open for ever, or never end.
      {"a pipe without a writer", [](const std::string& path, const std::string&) { mkfifo(path.c_str(), 0644); }},
      {"a link to an endless device",
       [](const std::string& path, const std::string&) { EXPECT_EQ(symlink("/dev/zero", path.c_str()), 0); }},
  };
  for (const Case& c : cases) {
    fixture::ResponderProcess responder({"127.0.0.11=5"});
    ASSERT_TRUE(responder.ready()) << responder.error();
    // The built-in page address cannot be reached here, so a proxy from the environment serves it.
    LoopbackServer proxy("127.0.0.1", 8080,
                         LoopbackServer::page(support::mirrorListPage({{"A", "Mirror A", "127.0.0.11"}})));
    hardening::WorkingDirectory directory;
    c.make(directory.file("qvsetting.txt"), garbage);
    support::Launch launch;
    launch.arguments = {"--batch"};
    launch.directory = directory.path();
    launch.environment = {{"http_proxy", "http://127.0.0.1:8080/"}};
    support::Run run = support::runProgram(launch, 120);
    ASSERT_TRUE(run.finished) << c.what;
    EXPECT_EQ(run.exitCode, 0) << c.what << run.err;
    EXPECT_EQ(run.err, "") << c.what;
    std::vector<std::string> requests = proxy.requests();
    ASSERT_EQ(requests.size(), 1u) << c.what;
    EXPECT_EQ(requests[0].substr(0, requests[0].find("\r\n")),
              "GET http://www.zarnok.example/downloadsite.html HTTP/1.0")
        << c.what << ": the built-in page address";
    EXPECT_EQ(run.out.substr(0, run.out.find("\r\n")), "名前\t略称\tアドレス\tping 応答時間")
        << c.what << ": ping mode";
    // The default loop count of 3 echoes; the default time-out of 3 s easily covers 5 ms.
    EXPECT_EQ(responder.requests(4, 300).size(), 3u) << c.what;
    std::vector<Row> rows = rowsOf(run.out);
    ASSERT_EQ(rows.size(), 1u) << c.what;
    EXPECT_GE(support::millisecondsOf(rows[0].time), 4) << c.what << rows[0].time;
  }
}

} // namespace
