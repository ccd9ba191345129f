// Program resources: an icon registered by number loads from the program's module and, set as a
// window class's icon, reaches the display; unknown numbers fail the platform's way.

#include "TestDisplay.h"

#include <gtest/gtest.h>

namespace {

// Registers a 2 by 2 icon under number 101, sets it on a class through one window, and reads back
// the surfaces of two windows of that class. One window is shown before the icon is set and the
// other after, so both an update and a first showing must carry it.
TEST(Resources, ClassIconReachesTheDisplayOfEveryWindowOfTheClass) {
  auto& display = testsupport::display();
  const DWORD pixels[] = {0xFF112233, 0x00000000, 0x80FFFFFF, 0xFF445566};
  ASSERT_TRUE(PlatformRegisterIcon(101, 2, 2, pixels));
  EXPECT_FALSE(PlatformRegisterIcon(102, 0, 2, pixels));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101));
  ASSERT_NE(icon, nullptr);
  // Loading the same number again answers the same handle, not a second icon.
  EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101)), icon);
  EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(103)), nullptr);
  EXPECT_EQ(GetLastError(), 1814u);
  EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);

  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.lpszClassName = "IconTestWindow";
  RegisterClassA(&windowClass);
  HWND shown =
      CreateWindowExA(0, "IconTestWindow", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND later =
      CreateWindowExA(0, "IconTestWindow", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(shown, SW_SHOW);
  // The class was registered from a zeroed WNDCLASSA, so the icon being replaced is 0. The call
  // names one window but changes the class, which is why the next check reads through the other.
  EXPECT_EQ(SetClassLongA(shown, GCL_HICON, reinterpret_cast<LONG_PTR>(icon)), 0u);
  EXPECT_EQ(GetClassLongA(later, GCL_HICON), reinterpret_cast<ULONG_PTR>(icon));
  ShowWindow(later, SW_SHOW);
  for (HWND window : {shown, later}) {
    platform::HeadlessSurface surface = *display.surface(window);
    EXPECT_EQ(surface.iconWidth, 2);
    EXPECT_EQ(surface.icon, std::vector<std::uint32_t>(pixels, pixels + 4));
  }
  DestroyWindow(shown);
  DestroyWindow(later);
  // Works only because both windows of the class are gone by now.
  EXPECT_TRUE(UnregisterClassA("IconTestWindow", nullptr));
}

} // namespace
