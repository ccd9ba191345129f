// A batch run maps no display or font library: the X11 display and the font engine are modules the
// program loads only when it makes a window or draws text; nor any other library it can do
// without. Seen through the dynamic loader's own report of every file it maps (LD_DEBUG=files).

#include "tests/support/EchoNamespaceTest.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tests/support/Program.h"
#include "tools/icmp-responder/ResponderProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class BatchLibraries : public support::EchoNamespaceTest {};

TEST_F(BatchLibraries, TenRowsMapNoDisplayOrFontLibrary) {
  std::vector<std::string> delays;
  std::vector<support::Mirror> mirrors;
  for (int index = 0; index < 10; ++index) {
    const std::string address = "127.0.0." + std::to_string(11 + index);
    delays.push_back(address + "=" + std::to_string(index));
    mirrors.push_back({"M" + std::to_string(index), "Mirror " + std::to_string(index), address});
  }
  fixture::ResponderProcess responder(delays);
  ASSERT_TRUE(responder.ready()) << responder.error();
  support::LoopbackServer page("127.0.0.1", 80, support::LoopbackServer::page(support::mirrorListPage(mirrors)));
  ASSERT_TRUE(page.listening());
  support::Launch launch;
  launch.arguments = {"--batch"};
  launch.settings = "page\thttp://127.0.0.1/downloadsite.html\nloop\t1\ntimeout\t500\n";
  launch.environment = {{"LD_DEBUG", "files"}};
  support::Run run = support::runProgram(launch);
  ASSERT_TRUE(run.finished) << run.err;
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Mirror 9\tM9\t127.0.0.20\t0."), std::string::npos) << run.out;
  // The loader's report is there: it names the C library the program needs.
  ASSERT_NE(run.err.find("file=libc.so.6"), std::string::npos) << run.err;
  for (const char* library :
       {"libX11.so", "libXext.so", "libfreetype.so", "libfontconfig.so", "display-x11.so", "fonts-freetype.so"}) {
    EXPECT_EQ(run.err.find(library), std::string::npos) << library << " was loaded";
  }
  // Nor the C library's CP932 converter module (the code page converts with tables of its own), nor,
  // where the C++ runtime is linked into the program, the maths library: each one more file to map
  // and relocate at every start.
  EXPECT_EQ(run.err.find("CP932.so"), std::string::npos) << "the CP932 converter module was loaded";
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  EXPECT_EQ(run.err.find("libm.so"), std::string::npos) << "the maths library was loaded";
#endif
}

} // namespace
