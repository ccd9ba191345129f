/*
 * Compares the default font and the named colours with what GDI reports or defines. The expected
 * face and height are measured on the screen with the stock GUI font, so the font test holds no
 * fixed sizes.
 */
#include "ui/Font.h"

#include <gtest/gtest.h>

#include "platform/api/Gdi.h"
#include "platform/api/User.h"
#include "ui/Color.h"
#include "ui/Toolkit.h"

TEST(FontTest, DefaultFontIsTheStockGuiFontMeasuredOnTheScreen) {
  ASSERT_NE(tamsa::defaultFont, nullptr);
  EXPECT_EQ(tamsa::defaultFont->getHandle(), GetStockObject(DEFAULT_GUI_FONT));
  HWND desktop = GetDesktopWindow();
  HDC screen = GetDC(desktop);
  HGDIOBJ previous = SelectObject(screen, GetStockObject(DEFAULT_GUI_FONT));
  char face[tamsa::Font::FACE_NAME_SIZE] = {};
  GetTextFaceA(screen, sizeof face, face);
  TEXTMETRICA metrics{};
  GetTextMetricsA(screen, &metrics);
  // The screen context is shared, so its former font goes back in before the context is released.
  SelectObject(screen, previous);
  ReleaseDC(desktop, screen);
  EXPECT_STREQ(tamsa::defaultFont->getFaceName(), face);
  EXPECT_GT(metrics.tmHeight, 0);
  EXPECT_EQ(tamsa::defaultFont->getHeight(), metrics.tmHeight);
}

// A COLORREF is laid out as 0x00BBGGRR, so red is 0x0000FF and blue is 0xFF0000, the reverse of
// the usual web notation.
TEST(FontTest, NamedColoursHoldRedInTheLowByte) {
  struct Named {
    tamsa::Color* color;
    COLORREF value;
  };
  const Named colours[] = {
      {tamsa::Color::white, 0xFFFFFF}, {tamsa::Color::black, 0},      {tamsa::Color::green, 0x00FF00},
      {tamsa::Color::blue, 0xFF0000},  {tamsa::Color::red, 0x0000FF}, {tamsa::Color::gray, 0x808080},
  };
  for (const Named& named : colours) {
    EXPECT_EQ(named.color->getValue(), named.value);
  }
}
