// The page's character set end to end, with nginx serving the same mirror list in CP932, UTF-8 and
// EUC-JP, named by the Content-Type header (nginx's charset) or by a <meta> line: every page gives
// the list the CP932 page gives, and a character CP932 lacks becomes '?'.

#include "tests/e2e/RealServers.h"
#include "tests/support/MirrorListPage.h"
#include "tests/support/Program.h"
#include "tools/icmp-responder/ResponderProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

namespace {

// The list page with a line in its head, in UTF-8.
std::string pageWith(const std::string& headLine, const std::string& firstName) {
  std::string page = support::mirrorListPage({{"T", firstName, "nosuch.invalid"},
                                              {"O", "大阪～ミラー", "other.invalid"},
                                              {"S", "札幌ミラー (予備)", "third.invalid"}});
  std::size_t head = page.find("<HEAD>") + 6;
  return page.insert(head, headLine);
}

class PageCharset : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::getenv("ZARNOK_NO_NETNS") != nullptr || !fixture::inPrivateNetworkNamespace()) {
      GTEST_SKIP() << "needs a private network namespace";
    }
    if (!e2e::installed(e2e::Nginx::PROGRAM)) {
      GTEST_SKIP() << "nginx is not installed (scripts/setup installs it)";
    }
  }

  e2e::TemporaryFolder m_folder;
};

TEST_F(PageCharset, UtfEightAndEucJpPagesGiveTheListOfTheCp932Page) {
  const std::string name = "名古屋ミラー";
  m_folder.write("www/cp932.html", support::inCharset(pageWith("", name), "CP932"));
  m_folder.write("www/header/utf8.html", pageWith("", name));
  m_folder.write("www/header/eucjp.html", support::inCharset(pageWith("", name), "EUC-JP-MS"));
  m_folder.write("www/meta-utf8.html", pageWith("<meta charset=\"utf-8\">\r\n", name));
  m_folder.write(
      "www/meta-eucjp.html",
      support::inCharset(pageWith("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=EUC-JP\">\r\n", name),
                         "EUC-JP-MS"));
  // The header wins over a <meta> line that says otherwise.
  m_folder.write("www/header/utf8-meta-eucjp.html",
                 pageWith("<meta http-equiv=\"content-type\" content=\"text/html; charset=euc-jp\">\r\n", name));
  m_folder.write("www/unknown.html",
                 support::inCharset(pageWith("<meta charset=\"x-no-such-set\">\r\n", name), "CP932"));
  m_folder.write("www/header/utf8-lacking.html", pageWith("", "名古屋\xF0\x9F\x98\x80ミラー"));
  e2e::Nginx nginx(m_folder, {80}, R"(    location /header/ { charset utf-8; }
    location = /header/eucjp.html { charset euc-jp; }
)");
  ASSERT_TRUE(nginx.ready()) << m_folder.read("nginx-error.log");
  auto list = [](const std::string& page) {
    return support::runProgram({"--batch"}, "page\thttp://127.0.0.1/" + page + "\nloop\t1\ntimeout\t100\n");
  };
  support::Run reference = list("cp932.html");
  ASSERT_EQ(reference.exitCode, 0) << reference.err;
  ASSERT_NE(reference.out.find("\r\n名古屋ミラー\tT\tnosuch.invalid\t"), std::string::npos) << reference.out;
  ASSERT_NE(reference.out.find("\r\n大阪～ミラー\tO\t"), std::string::npos) << reference.out;
  for (const char* page : {"header/utf8.html", "header/eucjp.html", "meta-utf8.html", "meta-eucjp.html",
                           "header/utf8-meta-eucjp.html", "unknown.html"}) {
    support::Run run = list(page);
    EXPECT_EQ(run.exitCode, 0) << page << run.err;
    EXPECT_EQ(run.out, reference.out) << page;
  }
  support::Run lacking = list("header/utf8-lacking.html");
  EXPECT_NE(lacking.out.find("\r\n名古屋?ミラー\tT\t"), std::string::npos) << lacking.out;
}

} // namespace
