// Opening the display, and what happens when its server goes away.

#include "X11Fixture.h"
#include "platform/display/x11/X11Display.h"

#include <gmock/gmock.h>

#include <cstdlib>

namespace testing_x11 {
namespace {

using ::testing::HasSubstr;

TEST(X11DisplayFactoryTest, SaysWhyNoDisplayOpens) {
  // A null result means the variable is unset, which differs from set but empty. The pointer is
  // used after the loop only for that distinction.
  const char* saved = std::getenv("DISPLAY");
  // The text is copied because setenv and unsetenv below may change the storage that getenv points
  // into.
  std::string previous = saved != nullptr ? saved : "";
  RecordingSink sink;
  struct Case {
    const char* display;
    const char* reason;
  };
  for (Case test : {Case{nullptr, "DISPLAY is not set"}, Case{"", "DISPLAY is not set"},
                    Case{":4093", "cannot open the X display \":4093\""}}) {
    if (test.display == nullptr) {
      ::unsetenv("DISPLAY");
    } else {
      ::setenv("DISPLAY", test.display, 1);
    }
    // A fresh string for each case, so a reason left by the case before cannot satisfy the check.
    std::string whyNot;
    EXPECT_EQ(platform::makeX11Display(sink, whyNot), nullptr);
    EXPECT_EQ(whyNot, test.reason);
  }
  if (saved != nullptr) {
    ::setenv("DISPLAY", previous.c_str(), 1);
  } else {
    ::unsetenv("DISPLAY");
  }
}

class X11ConnectionTest : public X11Fixture {};

TEST_F(X11ConnectionTest, ServerLossIsReportedOnceAndLaterCallsReturn) {
  makeSurface(handle(1), platform::SurfaceKind::TopLevel, {0, 0, 100, 100}, "doomed");
  // Copied while the server still runs, to compare with the name in the loss message.
  std::string display = m_server->display();
  m_server->stop();
  // The loss is reported asynchronously, so front() may be read only after this wait has seen an
  // entry.
  ASSERT_TRUE(m_sink.waitUntil([](const Records& records) { return !records.losses.empty(); }));
  EXPECT_THAT(m_sink.snapshot().losses.front(), HasSubstr("display \"" + display + "\" closed the connection"));

  // Nothing waits for a server that is gone.
  std::vector<std::uint32_t> pixels(100 * 100);
  EXPECT_FALSE(m_display->createSurface(handle(2), platform::SurfaceSetup{}));
  m_display->present(handle(1), {pixels.data(), 100, 100, 100}, {0, 0, 100, 100});
  m_display->setClipboardText("lost");
  m_display->destroySurface(handle(1));
  settle();
  // Closed here rather than in TearDown, so that a second loss reported while closing would be
  // counted too.
  m_display.reset();
  EXPECT_EQ(m_sink.snapshot().losses.size(), 1u);
}

} // namespace
} // namespace testing_x11
