// A batch run: the headless display that shows no dialogs, chosen as main() chooses it, and the
// end of the program when the display goes away.

#include "TestDisplay.h"

#include <gtest/gtest.h>

#include <errno.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace {

const char* utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

TEST(BatchDisplay, IsChosenOnceAndMessageBoxWritesItsTextToStandardError) {
  // The toolkit measures its font on the desktop before the program chooses a display.
  HDC screen = GetDC(GetDesktopWindow());
  EXPECT_NE(screen, nullptr);
  EXPECT_EQ(ReleaseDC(GetDesktopWindow(), screen), 1);

  testing::internal::CaptureStderr();
  EXPECT_TRUE(PlatformChooseDisplay(TRUE));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(PlatformChooseDisplay(FALSE));
  EXPECT_TRUE(PlatformIsHeadless());
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxA(nullptr, testsupport::cp932(u8"計測できませんでした。").c_str(),
                        testsupport::cp932(u8"Zarnokへの道").c_str(), MB_ICONHAND),
            IDOK);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(utf8(u8"計測できませんでした。")) + "\n");
}

// The diagnostic begins with the program's name, here this test's.
TEST(DisplayChoice, WithoutAnXDisplayTheHeadlessOneIsTakenAndThatIsSaidOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("DISPLAY", ":987654", 1);
        bool headless = PlatformChooseDisplay(FALSE) && PlatformChooseDisplay(FALSE) && PlatformIsHeadless();
        std::exit(headless ? 0 : 1);
      },
      testing::ExitedWithCode(0),
      "^" + std::string(program_invocation_short_name) + ": no X display \\([^\n]*\\); running without a window\n$");
}

// A window needs a display: made before the program chose one, it stops the program with a
// message in every build, rather than picking a display behind the program's back.
TEST(DisplayChoice, AWindowBeforeAnyChoiceStopsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        testsupport::registerClass("TooEarlyWindow", DefWindowProcA);
        CreateWindowExA(0, "TooEarlyWindow", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                        nullptr);
      },
      "invariant broken .*a window needs a display");
}

TEST(BatchDisplay, LosingTheDisplayDestroysTheWindowsAndEndsTheLoopWithOne) {
  PlatformChooseDisplay(TRUE);
  platform::HeadlessDisplay& display = platform::useHeadlessDisplay({});
  testsupport::registerClass("LostDisplayWindow", DefWindowProcA);
  HWND window = nullptr;
  testing::internal::CaptureStderr();
  testsupport::WindowThread owner([&] {
    window = CreateWindowExA(0, "LostDisplayWindow", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                             nullptr);
    ShowWindow(window, SW_SHOW);
  });
  display.loseConnection("test");
  EXPECT_EQ(owner.join(), 1);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("connection to the display was lost"), std::string::npos);
}

} // namespace
