// A handler of the window thread that throws while the worker waits for it, in process: the
// toolkit's entry catches the failure and must still end, which needs the worker's send answered
// and its later sends refused, since the frame's destructor waits for the worker.

#include "tests/hardening/InProcess.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

using support::LoopbackServer;

constexpr int THROWN = 7;

// The page server of the running test.
std::atomic<LoopbackServer*> pageServer{nullptr};

// The measurement window, except that the worker's first request (an application message) after
// the page was asked for fails with an exception out of the window procedure: the worker is then
// well into the pass, waiting for the answer with more requests to come. (Its requests before the
// page, such as the columns, would leave it racing the window's end to the page.)
class ThrowingMainWindow : public zarnok::MainWindow {
public:
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    LoopbackServer* page = pageServer.load();
    if (message >= WM_APP && message <= 0xBFFF && page != nullptr && !page->requests().empty() &&
        !m_thrown.exchange(true)) {
      throw THROWN;
    }
    return zarnok::MainWindow::handleMessage(message, wParam, lParam);
  }

private:
  std::atomic<bool> m_thrown{false};
};

} // namespace

tamsa::Frame* createMainWindow() {
  auto* window = new ThrowingMainWindow();
  hardening::mainWindow().store(window->getHandle());
  return window;
}

namespace {

TEST(ThrowingHandler, TheProgramEndsWithTheThrownCodeWhileItsWorkerWasSending) {
  if (std::getenv("ZARNOK_NO_NETNS") != nullptr) {
    GTEST_SKIP() << "needs a private network namespace";
  }
  std::vector<support::Mirror> mirrors{{"A", "Mirror A", "127.0.1.1"}, {"B", "Mirror B", "127.0.1.2"}};
  LoopbackServer page("127.0.0.1", 80, LoopbackServer::page(support::mirrorListPage(mirrors)));
  ASSERT_TRUE(page.listening());
  pageServer.store(&page);

  hardening::InProcessProgram program("page\thttp://127.0.0.1/downloadsite.html\nmode\tftp\nloop\t1\ntimeout\t1000\n");
  ASSERT_TRUE(program.started());
  std::optional<int> exitCode = program.wait(60000);
  if (!exitCode) {
    // The entry is stuck for good and cannot be joined: report and leave without unwinding.
    std::fprintf(stderr, "the program did not end after the handler threw\n");
    std::fflush(stderr);
    std::_Exit(1);
  }
  EXPECT_EQ(*exitCode, THROWN);
  EXPECT_FALSE(page.requests().empty()) << "the pass never asked for the page";
  pageServer.store(nullptr);
}

} // namespace
