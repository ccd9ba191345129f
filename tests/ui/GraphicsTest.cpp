/*
 * Draws through GdiGraphics on a small white bitmap in memory and reads single pixels back to pin
 * down which ones change. The fixture selects the bitmap into a memory context, and each test
 * builds its GdiGraphics on the stack over that context. The graphics object is therefore
 * destroyed, and puts the context's former objects back, before TearDown takes the context apart.
 * BlueImage supplies a source for the copying test, and countInked judges text, whose exact pixels
 * depend on the font.
 */
#include "ui/GdiGraphics.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/api/Gdi.h"
#include "ui/Color.h"
#include "ui/FontMetrics.h"
#include "ui/Image.h"
#include "ui/Rectangle.h"

using tamsa::Color;
using tamsa::GdiGraphics;

namespace {

constexpr COLORREF white = RGB(255, 255, 255);

// A 20 x 20 white memory surface.
class GraphicsTest : public ::testing::Test {
protected:
  void SetUp() override {
    m_context = CreateCompatibleDC(nullptr);
    m_bitmap = CreateCompatibleBitmap(m_context, 20, 20);
    // The bitmap selected before is kept because GDI does not delete a bitmap that is still
    // selected into a context; TearDown swaps this one back in first.
    m_previousBitmap = SelectObject(m_context, m_bitmap);
    RECT all{0, 0, 20, 20};
    // FillRect leaves out the right and bottom edges, so 0 to 20 covers pixels 0 to 19, the whole
    // bitmap.
    FillRect(m_context, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  void TearDown() override {
    SelectObject(m_context, m_previousBitmap);
    DeleteObject(m_bitmap);
    DeleteDC(m_context);
  }

  HDC m_context = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_previousBitmap = nullptr;
  // Handed to GdiGraphics by address, and getClipRect returns that same address, so it has to
  // outlive the graphics object.
  tamsa::Rectangle m_clip{0, 0, 20, 20};
};

} // namespace

TEST_F(GraphicsTest, DrawRectLeavesOutTheFarCorner) {
  GdiGraphics graphics(m_context, &m_clip);
  graphics.setColor(Color::red);
  // The outline runs along x = 0 and 10 and y = 0 and 5, so it spans 11 x 6 pixels, not 10 x 5.
  // (10, 4) and (9, 5) are drawn, while the corner (10, 5) between them stays white.
  graphics.drawRect(0, 0, 10, 5);
  const COLORREF red = RGB(255, 0, 0);
  ASSERT_EQ(Color::red->getValue(), 255u);
  struct Pixel {
    int x;
    int y;
    COLORREF colour;
  };
  const Pixel pixels[] = {
      {0, 0, red}, {9, 0, red},    {10, 0, red},   {10, 4, red},  {0, 4, red},   {0, 5, red},
      {9, 5, red}, {10, 5, white}, {11, 0, white}, {0, 6, white}, {5, 2, white},
  };
  for (const Pixel& p : pixels) {
    EXPECT_EQ(GetPixel(m_context, p.x, p.y), p.colour) << "pixel (" << p.x << ", " << p.y << ")";
  }
}

TEST_F(GraphicsTest, TranslateAddsUp) {
  GdiGraphics graphics(m_context, &m_clip);
  graphics.translate(5, 5);
  graphics.translate(5, 5);
  POINT origin{};
  GetViewportOrgEx(m_context, &origin);
  EXPECT_EQ(origin.x, 10);
  EXPECT_EQ(origin.y, 10);
  graphics.setColor(Color::blue);
  // With the origin moved twice by 5, logical (0, 0) lands on device pixel (10, 10).
  graphics.setPixel(0, 0, Color::blue);
  // GetPixel takes logical coordinates too. Without this reset, asking for (10, 10) would read
  // device pixel (20, 20), outside the bitmap.
  SetViewportOrgEx(m_context, 0, 0, nullptr);
  EXPECT_EQ(GetPixel(m_context, 10, 10), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(m_context, 0, 0), white);
}

TEST_F(GraphicsTest, DestructionRestoresTheContextAndDeletesItsOwnPenAndBrush) {
  HGDIOBJ pen = GetStockObject(WHITE_PEN);
  HGDIOBJ brush = GetStockObject(GRAY_BRUSH);
  HGDIOBJ font = GetStockObject(SYSTEM_FONT);
  // Known objects go in first, so that the checks after the block can recognise them as the ones
  // restored.
  SelectObject(m_context, pen);
  SelectObject(m_context, brush);
  SelectObject(m_context, font);
  HGDIOBJ ownPen = nullptr;
  HGDIOBJ ownBrush = nullptr;
  {
    GdiGraphics graphics(m_context, &m_clip);
    graphics.setColor(Color::green);
    // SelectObject returns the object it replaces. Swapping the known pen in and straight back
    // reveals the pen the graphics object uses and leaves it selected; the brush is read the same
    // way.
    ownPen = SelectObject(m_context, pen);
    SelectObject(m_context, ownPen);
    ownBrush = SelectObject(m_context, brush);
    SelectObject(m_context, ownBrush);
    EXPECT_EQ(GetObjectType(ownPen), OBJ_PEN);
    // Two calls must return the same pointer, so the metrics are kept and not built anew.
    EXPECT_EQ(graphics.getFontMetrics(), graphics.getFontMetrics());
    EXPECT_EQ(graphics.getClipRect(), &m_clip);
    EXPECT_EQ(graphics.getHDC(), m_context);
  }
  // The return value is what the destructor left selected, which must be the object from before
  // the block.
  EXPECT_EQ(SelectObject(m_context, GetStockObject(BLACK_PEN)), pen);
  EXPECT_EQ(SelectObject(m_context, GetStockObject(WHITE_BRUSH)), brush);
  EXPECT_EQ(SelectObject(m_context, GetStockObject(DEFAULT_GUI_FONT)), font);
  // GetObjectType answers 0 for a handle that is no longer valid, which shows that the pen was
  // deleted.
  EXPECT_EQ(GetObjectType(ownPen), 0u);
  EXPECT_EQ(GetObjectType(ownBrush), 0u);
}

TEST_F(GraphicsTest, FillRectOutlinesAndFillsInTheColour) {
  GdiGraphics graphics(m_context, &m_clip);
  graphics.setColor(Color::blue);
  // The square starts at 2 and is 4 wide, so 2 + 4 = 6 is the first column and row left out.
  graphics.fillRect(2, 2, 4, 4);
  EXPECT_EQ(GetPixel(m_context, 2, 2), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(m_context, 4, 4), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(m_context, 6, 6), white);
}

namespace {

// A 2 x 3 blue bitmap seen as an Image.
class BlueImage : public tamsa::Image {
public:
  explicit BlueImage(HDC compatible) : m_bitmap(CreateCompatibleBitmap(compatible, 2, 3)) {
    HDC memory = CreateCompatibleDC(compatible);
    HGDIOBJ previous = SelectObject(memory, m_bitmap);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT all{0, 0, 2, 3};
    FillRect(memory, &all, blue);
    DeleteObject(blue);
    // A bitmap can be selected into only one context at a time, so it is released here to let
    // drawing code select it later.
    SelectObject(memory, previous);
    DeleteDC(memory);
  }
  ~BlueImage() override { DeleteObject(m_bitmap); }
  HBITMAP getBitmap() override { return m_bitmap; }
  // The width and height repeat the 2 x 3 used to create the bitmap, and have to change together
  // with it.
  int getWidth() override { return 2; }
  int getHeight() override { return 3; }

private:
  HBITMAP m_bitmap;
};

} // namespace

TEST_F(GraphicsTest, BitmapsAndImagesAreCopiedAtTheirSizeOrStretched) {
  GdiGraphics graphics(m_context, &m_clip);
  BlueImage image(m_context);
  const COLORREF blue = RGB(0, 0, 255);
  graphics.drawBitmap(image.getBitmap(), 1, 1);
  graphics.drawImage(&image, 5, 1);
  graphics.drawImage(&image, 10, 10, 4, 6);
  // Only the top-left source pixel, stretched over a 3 x 3 square.
  graphics.drawImage(&image, 15, 15, 18, 18, 0, 0, 1, 1);
  struct Pixel {
    int x;
    int y;
    COLORREF colour;
  };
  // Most rows pair a last covered pixel with one just beyond it. The 2 x 3 copy at (1, 1) ends at
  // (2, 3), so (3, 1) and (1, 4) stay white. Stretched to 4 x 6 at (10, 10) it ends at (13, 15).
  // The last call takes corners, not sizes: 15 to 18 covers pixels 15 to 17.
  const Pixel pixels[] = {
      {1, 1, blue},   {2, 3, blue},   {3, 1, white},   {1, 4, white},   {5, 1, blue},   {6, 3, blue},   {7, 3, white},
      {10, 10, blue}, {13, 15, blue}, {14, 10, white}, {10, 16, white}, {15, 15, blue}, {17, 17, blue}, {18, 17, white},
  };
  for (const Pixel& p : pixels) {
    EXPECT_EQ(GetPixel(m_context, p.x, p.y), p.colour) << "pixel (" << p.x << ", " << p.y << ")";
  }
}

namespace {

// How many pixels of the area (left, top) to (right, bottom), right and bottom left out, are no longer
// white, and whether every one of them has no red or blue in it (text is anti-aliased, so its edges
// blend the colour with the white background).
int countInked(HDC context, int left, int top, int right, int bottom, bool* onlyGreen) {
  int count = 0;
  *onlyGreen = true;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const COLORREF pixel = GetPixel(context, x, y);
      if (pixel != white) {
        // Blending pure green with white keeps green at 255 and raises red and blue equally, as in
        // (128, 255, 128), so such edges pass and other tints fail. With no inked pixel the flag
        // stays true, so callers must check the count as well.
        ++count;
        *onlyGreen = *onlyGreen && GetGValue(pixel) == 255 && GetRValue(pixel) == GetBValue(pixel);
      }
    }
  }
  return count;
}

} // namespace

TEST_F(GraphicsTest, OvalsAndTextUseTheCurrentColour) {
  GdiGraphics graphics(m_context, &m_clip);
  const COLORREF green = RGB(0, 255, 0);
  graphics.setColor(Color::green);
  graphics.fillOval(0, 0, 9, 9);
  EXPECT_EQ(GetPixel(m_context, 4, 4), green);
  EXPECT_EQ(GetPixel(m_context, 0, 0), white);
  graphics.drawOval(10, 0, 9, 9);
  // Only the outline is drawn: the middle stays white, while (10, 4), halfway down the left edge,
  // is green.
  EXPECT_EQ(GetPixel(m_context, 14, 4), white);
  EXPECT_EQ(GetPixel(m_context, 10, 4), green);

  // Text is drawn transparently in the colour: the glyph's pixels take it, the rest stay white.
  graphics.drawString("x", 0, 10);
  bool onlyGreen = false;
  // The ovals end above row 10, so this area holds nothing but the text.
  const int inked = countInked(m_context, 0, 10, 10, 20, &onlyGreen);
  EXPECT_GT(inked, 0);
  // The area has 10 x 10 = 100 pixels; a count below that means the background was not painted
  // over.
  EXPECT_LT(inked, 100);
  EXPECT_TRUE(onlyGreen);
  // Drawing one byte out of the middle of a text gives the same glyph.
  graphics.drawChars("WxW", 1, 1, 10, 10);
  EXPECT_EQ(countInked(m_context, 10, 10, 20, 20, &onlyGreen), inked);
}
