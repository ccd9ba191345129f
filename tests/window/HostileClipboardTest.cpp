// The copy command with a hostile page: the clipboard text a user pastes into a shell carries no
// control byte from the page (no escape that ends a bracketed paste, no tab that makes a column),
// only the tabs between the four fields and the CR LF after each line.

#include "tests/support/Eventually.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tests/window/ProgramWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using support::eventually;
using support::LoopbackServer;
using window_test::ProgramWindow;

TEST_F(ProgramWindow, CopiedTextHoldsNoControlByteFromThePage) {
  LoopbackServer page("127.0.0.1", 80,
                      LoopbackServer::page(support::mirrorListPage({
                          {"P\x1b[201~", "paste\x1b[201~echo PWNED", "nosuch.invalid"},
                          {"T\tX", "\x81\x1b]52;c;cm0gLXJmIH4K\x81\x07", "nosuch.invalid\tthree"},
                      })));
  ASSERT_TRUE(page.listening());
  auto program = start(window_test::FTP_SETTINGS);
  std::string window = windowAfterThePass();
  ASSERT_FALSE(window.empty()) << "no window, or the pass did not end";
  systemMenu(window, "Return");
  std::string copied = clipboardOnceItHolds("PWNED");
  ASSERT_NE(copied.find("paste?[201~echo PWNED\tP?[201~\tnosuch.invalid\t"), std::string::npos) << copied;
  EXPECT_NE(copied.find("??]52;c;cm0gLXJmIH4K??\tT?X\tnosuch.invalid?three\t"), std::string::npos) << copied;
  for (std::size_t at = 0; at < copied.size(); ++at) {
    auto byte = static_cast<unsigned char>(copied[at]);
    EXPECT_FALSE((byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0x7F)
        << "byte " << int(byte) << " at " << at << ": " << copied;
  }
  std::size_t start = 0;
  int lines = 0;
  for (std::size_t end; (end = copied.find("\r\n", start)) != std::string::npos; start = end + 2, ++lines) {
    std::string line = copied.substr(start, end - start);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;
  }
  EXPECT_EQ(lines, 3) << copied;
  EXPECT_EQ(start, copied.size()) << "the text ends in CR LF: " << copied;
  x("xdotool windowfocus --sync " + window + " key alt+F4");
  EXPECT_EQ(program->wait(30).exitCode, 0);
}

} // namespace
