/*
 * Paints small lists into memory buffers and checks single pixels and counts of inked pixels where
 * ListGeometry says the header, rows, edit box and scroll bar lie. Painted does the drawing: it
 * fills a buffer with a marker colour, paints the model once and keeps the pixels for the test to
 * read. Each painting test builds its own ListGeometry from the same model, size and font height,
 * and its probes are only right while those arguments match the ones inside Painted. The last test
 * draws nothing and asks the geometry alone about hit testing and scroll limits.
 */
#include "platform/comctl/ListPainter.h"
#include "platform/gdi/DeviceContextFactory.h"
#include "tests/platform/comctl/PngFile.h"
#include "tests/platform/comctl/SiteRows.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using platform::ListGeometry;
using platform::ListPainter;
using platform::ListViewState;
using platform::PixelBuffer;

// Buffer pixels are 0x00RRGGBB. Magenta is what Painted fills the buffer with beforehand, so a
// pixel still magenta afterwards was not painted.
constexpr std::uint32_t WHITE = 0x00FFFFFF;
constexpr std::uint32_t MAGENTA = 0x00FF00FF;

// COLORREF keeps red in the low byte and the buffer keeps blue there, so the outer bytes swap and
// green stays. For example RGB(0, 120, 215) is 0x00D77800 as a COLORREF and becomes 0x000078D7.
std::uint32_t pixelOf(COLORREF colour) { return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF); }

// Measured rather than fixed, because row and header positions follow from the font. The stock
// font is not ours to delete; only the memory context is.
int fontHeight() {
  HDC context = CreateCompatibleDC(nullptr);
  SelectObject(context, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICA metrics{};
  GetTextMetricsA(context, &metrics);
  DeleteDC(context);
  return metrics.tmHeight;
}

// All painting happens in the constructor, so the model, state and any editor it points to are
// needed only until it returns.
struct Painted {
  PixelBuffer buffer;
  Painted(const platform::ListModel& model, int width, int height, const ListViewState& state, RECT dirty,
          std::uint32_t before = MAGENTA)
      : buffer(width, height, before) {
    HDC context = platform::DeviceContextFactory::makeForBuffer(buffer, POINT{0, 0}, RECT{0, 0, width, height});
    const ListGeometry geometry(model, width, height, fontHeight(), true);
    ListPainter::paint(context, dirty, model, geometry, state);
    platform::DeviceContextFactory::release(context);
  }

  // Pixels in [left, right) × [top, bottom) that are neither of the two given colours.
  int inked(RECT box, std::uint32_t background) const {
    // A pixel left magenta also differs from the background and is counted as ink.
    int count = 0;
    for (int y = box.top; y < box.bottom; ++y) {
      for (int x = box.left; x < box.right; ++x) {
        if (buffer.pixel(x, y) != background) {
          ++count;
        }
      }
    }
    return count;
  }
};

TEST(ListPainter, DrawsHeadingsRowsSelectionAndScrollBar) {
  platform::ListModel model = site_rows::model(20);
  model.setState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ListViewState state;
  state.focused = true;
  const Painted painted(model, 440, 160, state, RECT{0, 0, 440, 160});
  const ListGeometry geometry(model, 440, 160, fontHeight(), true);

  // Nothing is left unpainted.
  EXPECT_EQ(painted.inked(RECT{0, 0, 440, 160}, MAGENTA), 440 * 160);
  std::filesystem::create_directories(TAMSA_BINARY_DIR "/artefacts");
  EXPECT_TRUE(testing_png::writePng(TAMSA_BINARY_DIR "/artefacts/list-painter.png", 440, 160, painted.buffer.data()));

  // Each heading cell is 100 wide and takes in the divider at its edge, so header.bottom - 8
  // pixels are taken off the count before more than 10 are asked for as text.
  std::uint32_t const face = pixelOf(ListPainter::HEADER_FACE);
  RECT const header = geometry.headerRect();
  EXPECT_EQ(painted.buffer.pixel(2, 1), face);
  for (int column = 0; column < 4; ++column) {
    RECT const cell{column * 100, header.top, column * 100 + 100, header.bottom - 1};
    EXPECT_GT(painted.inked(cell, face) - (header.bottom - 8), 10) << "heading " << column;
  }

  RECT const row0 = geometry.rowRect(0, 0);
  RECT const row1 = geometry.rowRect(1, 0);
  EXPECT_GT(painted.inked(RECT{0, row0.top, 100, row0.bottom}, WHITE), 30); // Japanese label
  // The first 4 pixels of a row stay clear of text, which is why the probes at x = 2 read the
  // plain row background.
  EXPECT_EQ(painted.inked(RECT{row0.left, row0.top, row0.left + 4, row0.bottom}, WHITE), 0);
  // The selected row is a band of the selection colour across the columns, with light text.
  std::uint32_t const selection = pixelOf(ListPainter::SELECTION);
  EXPECT_EQ(painted.buffer.pixel(2, (row1.top + row1.bottom) / 2), selection);
  // x = 398 lies in the last of the four 100-pixel columns, so the band must reach that far.
  EXPECT_EQ(painted.buffer.pixel(398, row1.top), selection);
  EXPECT_GT(painted.inked(RECT{0, row1.top, 100, row1.bottom}, selection), 20);

  // Stops the test here if there is no bar, since the rectangles below would mean nothing.
  ASSERT_TRUE(geometry.hasScrollBar());
  RECT const bar = geometry.scrollBarRect();
  // With the list at its top the thumb is at its highest, leaving open track just below it.
  RECT const thumb = geometry.thumbRect(0);
  EXPECT_EQ(painted.buffer.pixel(bar.left + 1, thumb.bottom + 2), pixelOf(ListPainter::SCROLL_TRACK));
  EXPECT_EQ(painted.buffer.pixel((bar.left + bar.right) / 2, thumb.top + 1), pixelOf(ListPainter::SCROLL_THUMB));
}

TEST(ListPainter, WithoutFocusTheSelectionIsHiddenUnlessAlwaysShown) {
  platform::ListModel model = site_rows::model(3);
  model.setState(0, LVIS_SELECTED, LVIS_SELECTED);
  const ListGeometry geometry(model, 440, 160, fontHeight(), true);
  RECT const row0 = geometry.rowRect(0, 0);
  const int y = (row0.top + row0.bottom) / 2;

  // Left at its defaults, without focus; the row is still selected in the model, only not shown
  // so.
  ListViewState hidden;
  EXPECT_EQ(Painted(model, 440, 160, hidden, RECT{0, 0, 440, 160}).buffer.pixel(2, y), WHITE);
  ListViewState always;
  always.showSelectionAlways = true;
  EXPECT_EQ(Painted(model, 440, 160, always, RECT{0, 0, 440, 160}).buffer.pixel(2, y),
            pixelOf(ListPainter::INACTIVE_SELECTION));
  // Three rows fit: no scroll bar, so the right edge is plain background.
  EXPECT_FALSE(geometry.hasScrollBar());
  EXPECT_EQ(Painted(model, 440, 160, hidden, RECT{0, 0, 440, 160}).buffer.pixel(438, 150), WHITE);
}

TEST(ListPainter, PaintsOnlyTheDirtyRowsAndScrolledRowsFromTheTop) {
  platform::ListModel model = site_rows::model(20);
  const ListGeometry geometry(model, 440, 160, fontHeight(), true);
  RECT const row2 = geometry.rowRect(2, 0);
  ListViewState state;
  // Row 2 is the whole dirty rectangle, so the header and row 0 must keep their magenta.
  const Painted part(model, 440, 160, state, row2);
  EXPECT_EQ(part.buffer.pixel(2, 1), MAGENTA); // the header was not dirty
  EXPECT_EQ(part.buffer.pixel(2, geometry.rowRect(0, 0).top + 1), MAGENTA);
  EXPECT_EQ(part.buffer.pixel(2, row2.top + 1), WHITE);

  // Scrolled by 5 rows, the first visible row is row 5: its label "Mirror 5" is drawn where row 0
  // was, and differs from what an unscrolled paint puts there.
  ListViewState scrolled;
  scrolled.top = 5;
  const Painted top5(model, 440, 160, scrolled, RECT{0, 0, 440, 160});
  const Painted top0(model, 440, 160, state, RECT{0, 0, 440, 160});
  RECT const first = geometry.rowRect(0, 0);
  int differing = 0;
  for (int y = first.top; y < first.bottom; ++y) {
    for (int x = 0; x < 100; ++x) {
      // The comparison adds 1 for each pixel that differs and 0 otherwise.
      differing += top5.buffer.pixel(x, y) != top0.buffer.pixel(x, y);
    }
  }
  EXPECT_GT(differing, 20);
  // Without this, a blank first row in the scrolled paint would also pass as different.
  EXPECT_GT(top5.inked(RECT{0, first.top, 100, first.bottom}, WHITE), 20);
}

TEST(ListPainter, TheInPlaceEditShowsItsTextInAFramedBox) {
  platform::ListModel model = site_rows::model(3);
  platform::ListEditor editor(1, "edited");
  editor.end();
  ListViewState state;
  state.focused = true;
  state.editor = &editor;
  const Painted painted(model, 440, 160, state, RECT{0, 0, 440, 160});
  const ListGeometry geometry(model, 440, 160, fontHeight(), true);
  RECT const row1 = geometry.rowRect(1, 0);
  EXPECT_EQ(painted.buffer.pixel(2, row1.top + 3), 0u);    // the frame's left edge
  EXPECT_EQ(painted.buffer.pixel(3, row1.top + 1), WHITE); // inside the frame
  // The box is taken inside the frame, so the frame's own black pixels do not count as text.
  EXPECT_GT(painted.inked(RECT{4, row1.top + 1, 97, row1.bottom - 1}, WHITE), 20);
}

TEST(ListGeometry, HitTestsFindRowsColumnsHeaderAndScrollParts) {
  platform::ListModel model = site_rows::model(20);
  const int height = fontHeight();
  const ListGeometry geometry(model, 440, 160, height, true);
  const int rowHeight = geometry.rowHeight();
  const int firstRowY = geometry.headerHeight() + 1;
  RECT const thumb = geometry.thumbRect(0);
  // top is the first visible row handed to hitTest, and -1 stands for no row or no column.
  struct Case {
    POINT point;
    int top;
    ListGeometry::Hit::Part part;
    int row;
    int column;
  };
  using Hit = ListGeometry::Hit;
  // x = 101 is past column 0's edge at 100 and still grips that column's divider. With top = 3, a
  // point one row below the first visible row is row 3 + 1 = 4, and x = 305 is in column 3. x =
  // 415 is right of all four columns but left of the scroll bar, so it hits row 0 with no column.
  for (Case c : {Case{{5, 2}, 0, Hit::HEADER, -1, 0}, Case{{101, 2}, 0, Hit::DIVIDER, -1, 0},
                 Case{{150, firstRowY}, 0, Hit::ROW, 0, 1}, Case{{305, firstRowY + rowHeight}, 3, Hit::ROW, 4, 3},
                 Case{{415, firstRowY}, 0, Hit::ROW, 0, -1}, Case{{430, 3}, 0, Hit::SCROLL_UP, -1, -1},
                 Case{{430, 157}, 0, Hit::SCROLL_DOWN, -1, -1},
                 Case{{430, static_cast<int>(thumb.top) + 1}, 0, Hit::THUMB, -1, -1},
                 Case{{430, static_cast<int>(thumb.bottom) + 2}, 0, Hit::PAGE_DOWN, -1, -1}}) {
    const Hit hit = geometry.hitTest(c.point, c.top);
    EXPECT_EQ(hit.part, c.part) << c.point.x << "," << c.point.y;
    EXPECT_EQ(hit.row, c.row) << c.point.x << "," << c.point.y;
    // The column is compared only for these parts; for the scroll parts the -1 in the table is not
    // checked.
    if (c.part == Hit::ROW || c.part == Hit::HEADER || c.part == Hit::DIVIDER) {
      EXPECT_EQ(hit.column, c.column) << c.point.x << "," << c.point.y;
    }
  }
  // The last page is full: if 8 rows fit, the highest top is 20 - 8 = 12. Tops and thumb positions
  // beyond either end are held to 0 and that maximum.
  EXPECT_EQ(geometry.maximumTop(), 20 - geometry.rowsPerPage());
  EXPECT_EQ(geometry.clampTop(100), geometry.maximumTop());
  EXPECT_EQ(geometry.topForThumb(10000), geometry.maximumTop());
  EXPECT_EQ(geometry.topForThumb(-5), 0);
}

} // namespace
