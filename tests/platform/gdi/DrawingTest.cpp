/*
 * Checks the drawing calls of the GDI layer by painting on small surfaces and reading single
 * pixels back. Most cases draw on a MemorySurface, which starts white, so a white pixel means
 * untouched and untouchedOutside() catches stray ink. Window contexts are tested over a
 * PixelBuffer, whose pixels are 0x00RRGGBB while COLORREF holds red in the low byte. Objects a
 * test creates are generally deselected before they are deleted, since a context still refers to
 * what is selected in it; one test breaks that order on purpose.
 */
#include "platform/api/Gdi.h"
#include "platform/api/Kernel.h"
#include "platform/api/User.h"
#include "platform/gdi/DeviceContextFactory.h"
#include "tests/platform/gdi/MemorySurface.h"

#include <gtest/gtest.h>

namespace {

constexpr COLORREF WHITE = RGB(255, 255, 255);
constexpr COLORREF BLACK = RGB(0, 0, 0);

// Draws with the selected pen. LineTo leaves out the end pixel but still moves the current
// position there, and the tests below depend on both.
void line(HDC dc, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

TEST(Drawing, TheToolkitsRectangleOutlineLeavesTheFarCornerUndrawn) {
  MemorySurface surface(16, 16);
  // The four lines of drawRect (0, 0, 10, 5), in its order.
  line(surface.dc(), 0, 0, 10, 0);
  line(surface.dc(), 0, 0, 0, 5);
  line(surface.dc(), 0, 5, 10, 5);
  line(surface.dc(), 10, 0, 10, 5);
  // The horizontals paint x 0 to 9 and the verticals y 0 to 4. (10, 0) is black because the fourth
  // line starts there, and (0, 5) because the third does; no line starts at (10, 5), so that
  // corner stays white.
  for (POINT drawn : {POINT{0, 0}, POINT{9, 0}, POINT{10, 0}, POINT{0, 4}, POINT{0, 5}, POINT{9, 5}, POINT{10, 4}}) {
    EXPECT_EQ(surface.at(drawn.x, drawn.y), BLACK) << drawn.x << "," << drawn.y;
  }
  EXPECT_EQ(surface.at(10, 5), WHITE);
  EXPECT_EQ(surface.at(5, 2), WHITE);
  // The bounds are exclusive on the right and bottom, so 11 and 6 still allow ink at x 10 and y 5.
  EXPECT_TRUE(surface.untouchedOutside(0, 0, 11, 6));
}

TEST(Drawing, DiagonalLinesStopBeforeTheirEndPoint) {
  MemorySurface surface(8, 8);
  line(surface.dc(), 1, 1, 5, 5);
  EXPECT_EQ(surface.at(1, 1), BLACK);
  EXPECT_EQ(surface.at(4, 4), BLACK);
  EXPECT_EQ(surface.at(5, 5), WHITE);
  POINT position{};
  // MoveToEx hands back the position it replaces, which is the line's end (5, 5) although that
  // pixel was not painted.
  MoveToEx(surface.dc(), 0, 0, &position);
  EXPECT_EQ(position.x, 5);
  EXPECT_EQ(position.y, 5);
}

TEST(Drawing, ColourValuesKeepRedInTheLowByte) {
  struct Case {
    COLORREF colour;
    std::uint32_t pixel;
  };
  // Blue shows the swap best: 255 * 65536 is 0x00FF0000 as a COLORREF but 0x000000FF as a buffer
  // pixel. Green sits in the middle byte of both.
  for (Case c : {Case{255, 0x00FF0000}, Case{255 * 65536, 0x000000FF}, Case{255 * 256, 0x0000FF00}}) {
    MemorySurface surface(4, 4);
    HPEN pen = CreatePen(PS_SOLID, 1, c.colour);
    HGDIOBJ previous = SelectObject(surface.dc(), pen);
    line(surface.dc(), 0, 1, 3, 1);
    EXPECT_EQ(surface.at(1, 1), c.colour);
    SetPixelV(surface.dc(), 2, 2, c.colour);
    EXPECT_EQ(surface.at(2, 2), c.colour);
    // The old pen goes back first, so the new one is no longer in use when it is deleted.
    SelectObject(surface.dc(), previous);
    DeleteObject(pen);

    // The bitmap itself holds 0x00RRGGBB; copying it into a window buffer shows the layout.
    platform::PixelBuffer buffer(4, 4);
    HDC window = platform::DeviceContextFactory::makeForBuffer(buffer, POINT{0, 0}, RECT{0, 0, 4, 4});
    BitBlt(window, 0, 0, 4, 4, surface.dc(), 0, 0, SRCCOPY);
    EXPECT_EQ(buffer.pixel(1, 1), c.pixel) << std::hex << c.colour;
    platform::DeviceContextFactory::release(window);
  }
}

TEST(Drawing, FilledShapesUseTheBrushInsideAndThePenOnTheEdge) {
  MemorySurface surface(20, 20);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ oldPen = SelectObject(surface.dc(), pen);
  HGDIOBJ oldBrush = SelectObject(surface.dc(), brush);

  // Right and bottom are exclusive: the shape covers x 2 to 7 and y 2 to 5, so (7, 5) is its last
  // edge pixel and both (8, 3) and (4, 6) lie just outside.
  Rectangle(surface.dc(), 2, 2, 8, 6);
  EXPECT_EQ(surface.at(2, 2), RGB(255, 0, 0));
  EXPECT_EQ(surface.at(7, 5), RGB(255, 0, 0));
  EXPECT_EQ(surface.at(4, 3), RGB(0, 0, 255));
  EXPECT_EQ(surface.at(8, 3), WHITE);
  EXPECT_EQ(surface.at(4, 6), WHITE);

  // The box spans pixels 10 to 19 both ways, and the curve touches it near the middle of each
  // side, leaving the corners white.
  Ellipse(surface.dc(), 10, 10, 20, 20);
  EXPECT_EQ(surface.at(15, 15), RGB(0, 0, 255));
  EXPECT_EQ(surface.at(14, 10), RGB(255, 0, 0)); // top of the outline
  EXPECT_EQ(surface.at(10, 14), RGB(255, 0, 0)); // left of the outline
  EXPECT_EQ(surface.at(10, 10), WHITE);          // corners of the box stay
  EXPECT_EQ(surface.at(19, 19), WHITE);

  SelectObject(surface.dc(), oldPen);
  SelectObject(surface.dc(), oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

TEST(Drawing, ArcWithEqualRadialsDrawsTheWholeOutlineAndNoFill) {
  MemorySurface surface(12, 12);
  // Start and end radial are the same point, which means a full turn and not an empty arc.
  Arc(surface.dc(), 0, 0, 12, 12, 0, 0, 0, 0);
  for (POINT edge : {POINT{5, 0}, POINT{0, 6}, POINT{11, 5}, POINT{6, 11}}) {
    EXPECT_EQ(surface.at(edge.x, edge.y), BLACK) << edge.x << "," << edge.y;
  }
  EXPECT_EQ(surface.at(6, 6), WHITE);
  EXPECT_EQ(surface.at(0, 0), WHITE);

  // From the right radial counter-clockwise to the top: only the upper right quarter.
  MemorySurface quarter(12, 12);
  // The centre is (6, 6); the start radial points right to (12, 6) and the end radial up to (6,
  // 0). The left and bottom pixels that were black in the full outline must now stay white.
  Arc(quarter.dc(), 0, 0, 12, 12, 12, 6, 6, 0);
  EXPECT_EQ(quarter.at(11, 5), BLACK);
  EXPECT_EQ(quarter.at(0, 6), WHITE);
  EXPECT_EQ(quarter.at(6, 11), WHITE);
}

TEST(Drawing, ViewportOriginMovesLogicalPoints) {
  MemorySurface surface(16, 16);
  SetViewportOrgEx(surface.dc(), 5, 5, nullptr);
  POINT previous{};
  // The new origin replaces the old one and is not added to it, so the point (1, 2) lands on (11,
  // 12), not (16, 17).
  SetViewportOrgEx(surface.dc(), 10, 10, &previous);
  EXPECT_EQ(previous.x, 5);
  SetPixelV(surface.dc(), 1, 2, BLACK);
  // at() reads through the same context and its origin, so the origin must be zero again before
  // device pixels are checked.
  SetViewportOrgEx(surface.dc(), 0, 0, nullptr);
  EXPECT_EQ(surface.at(11, 12), BLACK);
  EXPECT_TRUE(surface.untouchedOutside(11, 12, 12, 13));
}

TEST(Drawing, BlitsCopyAndStretchWithNearestPixels) {
  MemorySurface source(2, 2);
  SetPixelV(source.dc(), 0, 0, RGB(255, 0, 0));
  SetPixelV(source.dc(), 1, 1, RGB(0, 0, 255));
  MemorySurface target(8, 8);
  ASSERT_TRUE(BitBlt(target.dc(), 1, 1, 2, 2, source.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(target.at(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(target.at(2, 2), RGB(0, 0, 255));
  // Doubling turns each source pixel into a 2 by 2 block: source (0, 0) fills 4 to 5 and source
  // (1, 1) fills 6 to 7 on both axes. Target (6, 4) comes from source (1, 0), which is white; a
  // blending stretch would have tinted it.
  ASSERT_TRUE(StretchBlt(target.dc(), 4, 4, 4, 4, source.dc(), 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(target.at(4, 4), RGB(255, 0, 0));
  EXPECT_EQ(target.at(5, 5), RGB(255, 0, 0));
  EXPECT_EQ(target.at(6, 6), RGB(0, 0, 255));
  EXPECT_EQ(target.at(7, 7), RGB(0, 0, 255));
  EXPECT_EQ(target.at(6, 4), WHITE);
  // A raster operation this BitBlt does not support must fail with an error, not fall back to a
  // plain copy.
  EXPECT_FALSE(BitBlt(target.dc(), 0, 0, 2, 2, source.dc(), 0, 0, 0x00EE0086));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// The sequence of a toolkit Graphics over a memory context: own pen, brush and font selected over
// the context's, drawing, then the earlier ones restored and the own ones deleted.
TEST(Drawing, AGraphicsSequenceRestoresTheEarlierObjectsAndDeletesItsOwn) {
  MemorySurface surface(10, 10);
  HDC dc = surface.dc();
  HPEN pen = CreatePen(PS_SOLID, 1, BLACK);
  HGDIOBJ previousPen = SelectObject(dc, pen);
  HBRUSH brush = CreateSolidBrush(BLACK);
  HGDIOBJ previousBrush = SelectObject(dc, brush);
  SetTextColor(dc, BLACK);
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ previousFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  ASSERT_NE(previousPen, nullptr);
  ASSERT_NE(previousBrush, nullptr);
  ASSERT_NE(previousFont, nullptr);

  // setColor: a new pen and brush replace the Graphics' own, which are deleted.
  HPEN red = CreatePen(PS_SOLID, 1, 255);
  // SelectObject returns the pen it replaces, so this one line swaps in the new pen and deletes
  // the earlier one once it is out of the context.
  DeleteObject(SelectObject(dc, red));
  HBRUSH redBrush = CreateSolidBrush(255);
  DeleteObject(SelectObject(dc, redBrush));
  Rectangle(dc, 0, 0, 4, 4);
  EXPECT_EQ(surface.at(1, 1), RGB(255, 0, 0));
  // A type of 0 shows that the handle is no longer valid.
  EXPECT_EQ(GetObjectType(pen), 0u);

  SelectObject(dc, previousFont);
  DeleteObject(SelectObject(dc, previousPen));
  DeleteObject(SelectObject(dc, previousBrush));

  // Selecting an object that is already current returns that same object, which proves the restore
  // above took effect.
  EXPECT_EQ(SelectObject(dc, previousPen), previousPen);
  EXPECT_EQ(SelectObject(dc, previousBrush), previousBrush);
  EXPECT_EQ(SelectObject(dc, previousFont), previousFont);
  EXPECT_EQ(GetObjectType(red), 0u);
  EXPECT_EQ(GetObjectType(redBrush), 0u);
  EXPECT_EQ(GetObjectType(previousPen), OBJ_PEN);
  // Stock objects survive deletion.
  EXPECT_TRUE(DeleteObject(GetStockObject(DEFAULT_GUI_FONT)));
  EXPECT_EQ(GetObjectType(GetStockObject(DEFAULT_GUI_FONT)), OBJ_FONT);
}

TEST(Drawing, AnObjectDeletedWhileSelectedStaysUsableThere) {
  MemorySurface surface(6, 6);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
  HGDIOBJ previous = SelectObject(surface.dc(), pen);
  // Deletion invalidates the handle at once, so a second delete fails, yet the context keeps the
  // pen's data and the line below is still green.
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  line(surface.dc(), 0, 0, 3, 0);
  EXPECT_EQ(surface.at(1, 0), RGB(0, 255, 0));
  SelectObject(surface.dc(), previous);
}

TEST(Drawing, GetObjectReportsBitmapSizeInTheFirst24Bytes) {
  MemorySurface surface(7, 3);
  BITMAP record{};
  // The address of the record serves as a marker: if the call wrote past the requested 24 bytes,
  // bmBits would change.
  record.bmBits = &record;
  EXPECT_EQ(GetObjectA(surface.bitmap(), 24, &record), 24);
  EXPECT_EQ(record.bmWidth, 7);
  EXPECT_EQ(record.bmHeight, 3);
  EXPECT_EQ(record.bmBits, &record); // beyond the 24 bytes asked for
  // With a null buffer the call returns the size a full record needs.
  EXPECT_EQ(GetObjectA(surface.bitmap(), 0, nullptr), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(GetObjectA(nullptr, 24, &record), 0);
}

TEST(Drawing, WindowContextsDrawAtTheirOriginAndOnlyInsideTheClip) {
  platform::PixelBuffer buffer(20, 20, 0x00FFFFFF);
  // The clip is measured from the context's origin, not the buffer's: origin (5, 3) with a 4 by 4
  // clip leaves buffer pixels x 5 to 8 and y 3 to 6 paintable.
  HDC dc = platform::DeviceContextFactory::makeForBuffer(buffer, POINT{5, 3}, RECT{0, 0, 4, 4});
  EXPECT_EQ(GetObjectType(dc), OBJ_DC);
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  RECT big{-10, -10, 30, 30};
  FillRect(dc, &big, black);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      EXPECT_EQ(buffer.pixel(x, y), (x >= 5 && x < 9 && y >= 3 && y < 7) ? 0u : 0x00FFFFFFu) << x << "," << y;
    }
  }
  // x 4 is the first column outside the clip, so reading it gives CLR_INVALID even though the
  // buffer has a pixel there.
  EXPECT_EQ(GetPixel(dc, 4, 0), CLR_INVALID);
  // A window context draws into its buffer, so it takes no bitmap, and it is ended by release()
  // rather than DeleteDC.
  EXPECT_EQ(SelectObject(dc, CreateCompatibleBitmap(dc, 2, 2)), HGDI_ERROR);
  EXPECT_FALSE(DeleteDC(dc));
  // A buffer that grows under an open context is drawn at its new size.
  buffer.resize(40, 40, 0x00FFFFFF);
  // The old 4 by 4 clip would still reject the next pixel. With the wider one, (30, 30) plus the
  // origin gives buffer pixel (35, 33), which exists only since the resize.
  platform::DeviceContextFactory::setClip(dc, RECT{0, 0, 40, 40});
  EXPECT_TRUE(SetPixelV(dc, 30, 30, BLACK));
  EXPECT_EQ(buffer.pixel(35, 33), 0u);
  EXPECT_TRUE(platform::DeviceContextFactory::release(dc));
  EXPECT_FALSE(SetPixelV(dc, 0, 0, BLACK));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

} // namespace

namespace {

TEST(Drawing, LoadedBitmapResourcesCarryTheRegisteredPixels) {
  // Rows run from the top, three pixels each: red, green, blue, then white, black, grey. The blit
  // at (1, 1) therefore puts entry 2 at (3, 1) and entry 5 at (3, 2).
  DWORD const pixels[] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF, 0x00000000, 0x00808080};
  ASSERT_TRUE(PlatformRegisterBitmap(4321, 3, 2, pixels));
  HBITMAP bitmap = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(4321));
  ASSERT_NE(bitmap, nullptr);
  BITMAP record{};
  GetObjectA(bitmap, 24, &record);
  EXPECT_EQ(record.bmWidth, 3);
  EXPECT_EQ(record.bmHeight, 2);

  // Drawn the way the toolkit draws a bitmap: through a memory context, with BitBlt.
  MemorySurface target(6, 4);
  HDC memory = CreateCompatibleDC(target.dc());
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(target.dc(), 1, 1, 3, 2, memory, 0, 0, SRCCOPY);
  // The bitmap leaves the memory context before that context and the bitmap are deleted.
  SelectObject(memory, previous);
  DeleteDC(memory);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_EQ(target.at(1, 1), RGB(255, 0, 0));
  EXPECT_EQ(target.at(3, 1), RGB(0, 0, 255));
  EXPECT_EQ(target.at(2, 2), RGB(0, 0, 0));
  EXPECT_EQ(target.at(3, 2), RGB(128, 128, 128));
  // One column right of the blit, still the surface's own white.
  EXPECT_EQ(target.at(4, 1), RGB(255, 255, 255));

  // An unregistered number gives null and sets the last error; a resource asked for by name also
  // gives null.
  EXPECT_EQ(LoadBitmapA(nullptr, MAKEINTRESOURCEA(4322)), nullptr);
  EXPECT_EQ(GetLastError(), 1814u);
  EXPECT_EQ(LoadBitmapA(nullptr, "named"), nullptr);
}

} // namespace

namespace {

TEST(Drawing, HugeShapesAndBlitsOnlyWorkThePixelsTheyReach) {
  MemorySurface surface(8, 8);
  // Without a pen the ellipse is just its brush fill, so the black pixels below come from the
  // interior and not from an outline.
  HGDIOBJ previousPen = SelectObject(surface.dc(), GetStockObject(NULL_PEN));
  HGDIOBJ previousBrush = SelectObject(surface.dc(), GetStockObject(BLACK_BRUSH));
  // An ellipse far larger than the surface covers all of it (and must not walk its own rows).
  ASSERT_TRUE(Ellipse(surface.dc(), -1000000000, -1000000000, 1000000000, 1000000000));
  EXPECT_EQ(surface.at(0, 0), RGB(0, 0, 0));
  EXPECT_EQ(surface.at(7, 7), RGB(0, 0, 0));
  SelectObject(surface.dc(), previousPen);
  SelectObject(surface.dc(), previousBrush);

  MemorySurface source(2, 2);
  // The surface is black by now and the source white, so white corners prove the blit reached
  // them. The target runs from -500000000 to 500000000, and just 8 by 8 of its pixels are visible.
  ASSERT_TRUE(
      StretchBlt(surface.dc(), -500000000, -500000000, 1000000000, 1000000000, source.dc(), 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(surface.at(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(surface.at(7, 7), RGB(255, 255, 255));
}

TEST(Drawing, FontsOfOtherSizesUseTheSameFace) {
  LOGFONTA description{};
  // A negative height asks for an em of 24 pixels. The cell height adds internal leading to that,
  // hence the range of 24 to 30 below.
  description.lfHeight = -24;
  HFONT large = CreateFontIndirectA(&description);
  ASSERT_NE(large, nullptr);
  MemorySurface surface(4, 4);
  HGDIOBJ previous = SelectObject(surface.dc(), large);
  TEXTMETRICA metrics{};
  GetTextMetricsA(surface.dc(), &metrics);
  EXPECT_GE(metrics.tmHeight, 24);
  EXPECT_LE(metrics.tmHeight, 30);
  char face[32];
  GetTextFaceA(surface.dc(), sizeof face, face);
  EXPECT_STREQ(face, "IPAPGothic");
  LOGFONTA back{};
  // The font's record keeps the height as requested, sign included, and names the face that was
  // chosen.
  EXPECT_EQ(GetObjectA(large, sizeof back, &back), static_cast<int>(sizeof back));
  EXPECT_EQ(back.lfHeight, -24);
  EXPECT_STREQ(back.lfFaceName, "IPAPGothic");
  SelectObject(surface.dc(), previous);
  EXPECT_TRUE(DeleteObject(large));
  EXPECT_EQ(CreateFontIndirectA(nullptr), nullptr);
}

} // namespace
