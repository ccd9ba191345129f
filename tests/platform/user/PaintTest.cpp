// Painting: backgrounds, children drawn at their place in the top-level buffer, and what the
// display is shown.

#include "TestDisplay.h"

#include "platform/api/Gdi.h"

#include <gtest/gtest.h>

namespace {

void pumpUntilIdle() {
  MSG message{};
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageA(&message);
  }
}

TEST(Painting, BackgroundsOfWindowAndChildReachTheDisplayAtTheirPlaces) {
  auto& display = testsupport::display();
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  testsupport::registerClass("PaintTop", DefWindowProcA, red);
  testsupport::registerClass("PaintChild", DefWindowProcA, green);
  HWND top = CreateWindowExA(0, "PaintTop", "", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr, nullptr, nullptr);
  HWND child =
      CreateWindowExA(0, "PaintChild", "", WS_CHILD | WS_VISIBLE, 10, 5, 20, 10, top, nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  ShowWindow(top, SW_SHOW);
  pumpUntilIdle();
  ASSERT_TRUE(display.isVisible(top));
  struct Probe {
    int x, y;
    std::uint32_t colour;
  };
  const Probe probes[] = {{0, 0, 0xFF0000},   {9, 5, 0xFF0000},   {10, 5, 0x00FF00}, {29, 14, 0x00FF00},
                          {30, 14, 0xFF0000}, {29, 15, 0xFF0000}, {39, 29, 0xFF0000}};
  for (const Probe& probe : probes) {
    EXPECT_EQ(display.pixel(top, probe.x, probe.y), probe.colour) << probe.x << "," << probe.y;
  }

  // Drawing through GetDC lands at the child's origin, and the child's edge clips it.
  HDC dc = GetDC(child);
  SetPixelV(dc, 0, 0, RGB(0, 0, 255));
  SetPixelV(dc, 20, 0, RGB(0, 0, 255));
  ReleaseDC(child, dc);
  pumpUntilIdle();
  EXPECT_EQ(display.pixel(top, 10, 5), 0x0000FFu);
  EXPECT_EQ(display.pixel(top, 30, 5), 0xFF0000u);

  // Moving the child repaints both where it was and where it is.
  SetWindowPos(child, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  pumpUntilIdle();
  EXPECT_EQ(display.pixel(top, 0, 0), 0x00FF00u);
  EXPECT_EQ(display.pixel(top, 25, 12), 0xFF0000u);
  DestroyWindow(top);
  EXPECT_FALSE(display.isVisible(top));
  DeleteObject(red);
  DeleteObject(green);
}

TEST(Painting, UserResizeGivesTheWindowItsNewClientSizeAndRepaintsIt) {
  auto& display = testsupport::display();
  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
  testsupport::registerClass("PaintResize", DefWindowProcA, blue);
  HWND top =
      CreateWindowExA(0, "PaintResize", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 80, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(top, SW_SHOW);
  pumpUntilIdle();
  display.resizeByUser(top, 150, 90);
  pumpUntilIdle();
  RECT client{};
  GetClientRect(top, &client);
  EXPECT_EQ(client.right, 150);
  EXPECT_EQ(client.bottom, 90);
  EXPECT_EQ(display.pixel(top, 149, 89), 0x0000FFu);
  DestroyWindow(top);
  DeleteObject(blue);
}

// The screen never shows a window blank: a window's first showing brings its surface up only
// once its first frame has been painted into it, and a window hidden again before that never
// comes up.
TEST(Painting, AWindowFirstShownComesUpWithItsFirstFrame) {
  auto& display = testsupport::display();
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  testsupport::registerClass("PaintFirstFrame", DefWindowProcA, red);
  HWND top = CreateWindowExA(0, "PaintFirstFrame", "", WS_POPUP, 0, 0, 30, 20, nullptr, nullptr, nullptr, nullptr);
  HWND hidden = CreateWindowExA(0, "PaintFirstFrame", "", WS_POPUP, 0, 0, 30, 20, nullptr, nullptr, nullptr, nullptr);
  ShowWindow(top, SW_SHOW);
  ShowWindow(hidden, SW_SHOW);
  ShowWindow(hidden, SW_HIDE);
  EXPECT_FALSE(display.isVisible(top)) << "shown before anything was painted";
  pumpUntilIdle();
  ASSERT_TRUE(display.isVisible(top));
  EXPECT_GE(display.surface(top)->presentCount, 1);
  EXPECT_EQ(display.pixel(top, 29, 19), 0xFF0000u);
  EXPECT_FALSE(display.isVisible(hidden));
  DestroyWindow(top);
  DestroyWindow(hidden);
  DeleteObject(red);
}

} // namespace
