/*
 * Draws lines, shapes, text and stretched copies in software, straight into the 32-bit pixels of a
 * window's buffer or a selected bitmap. Callers give logical coordinates, which bufferX and
 * bufferY turn into buffer positions; bufferClip gives the area that may be written, and each
 * drawing method limits its writes to it. Filled areas go through toBuffer and fillBox, while
 * curves, glyphs and copies narrow their loops to the clip first. The pen, brush, font and bitmap
 * in use are whatever select last stored, so the constructors select stock objects before anything
 * is drawn.
 */
#include "platform/gdi/DeviceContext.h"

#include "platform/gdi/GdiObjectTable.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

// A quarter of the int range, so that an offset can be added to an edge without overflow;
// bufferClip then cuts it down to the buffer.
constexpr RECT UNLIMITED{INT_MIN / 4, INT_MIN / 4, INT_MAX / 4, INT_MAX / 4};

RECT normalised(RECT rect) {
  if (rect.left > rect.right) {
    std::swap(rect.left, rect.right);
  }
  if (rect.top > rect.bottom) {
    std::swap(rect.top, rect.bottom);
  }
  return rect;
}

// Mixes each colour channel by coverage out of 255; the 127 rounds to nearest. Ink 3 over 0 at
// coverage 150 gives (450 + 127) / 255 = 2, where plain division would give 1.
std::uint32_t blend(std::uint32_t under, std::uint32_t over, unsigned coverage) {
  if (coverage >= 255) {
    return over;
  }
  const unsigned rest = 255 - coverage;
  auto channel = [&](int shift) {
    unsigned const value = (((over >> shift) & 0xFF) * coverage + ((under >> shift) & 0xFF) * rest + 127) / 255;
    return value << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

// The pixel spans of an ellipse inscribed in [left, right) × [top, bottom): for each row, the
// first and last column whose pixel centre lies inside. Worked out row by row, so that a huge
// ellipse costs only the rows that are drawn.
class EllipseSpans {
public:
  // The edges are widened to double before they are added or subtracted, so that extreme bounds
  // cannot overflow an int.
  explicit EllipseSpans(RECT bounds)
      : m_top(bounds.top), m_bottom(bounds.bottom), m_centreX((bounds.left + static_cast<double>(bounds.right)) / 2),
        m_centreY((bounds.top + static_cast<double>(bounds.bottom)) / 2),
        m_radiusX((static_cast<double>(bounds.right) - bounds.left) / 2),
        m_radiusY((static_cast<double>(bounds.bottom) - bounds.top) / 2) {}

  int top() const { return m_top; }
  int bottom() const { return m_bottom; }
  int first(int y) const { return span(y).first; }
  int last(int y) const { return span(y).last; }
  bool inside(int x, int y) const {
    const Span row = span(y);
    return x >= row.first && x <= row.last;
  }
  // A pixel is on the outline when it ends its row's span or when the pixel above or below it is
  // outside. Rows beyond the bounds have empty spans, so the whole top and bottom rows count as
  // outline.
  bool onOutline(int x, int y) const {
    const Span row = span(y);
    return x >= row.first && x <= row.last &&
           (x == row.first || x == row.last || !inside(x, y - 1) || !inside(x, y + 1));
  }

private:
  struct Span {
    int first;
    int last;
  };

  // Solves the ellipse equation at the row's centre and keeps the columns whose centres lie
  // within. For bounds 0,0,4,4, row 0 has d = -0.75 and half = 1.32, which gives columns 1 to 2;
  // row 1 gives 0 to 3.
  Span span(int y) const {
    if (y < m_top || y >= m_bottom || m_radiusX <= 0) {
      // An empty span has first after last, so loops over it do not run. Bounds without height
      // also end here, before m_radiusY is divided by.
      return Span{1, 0};
    }
    const double d = (y + 0.5 - m_centreY) / m_radiusY;
    if (std::abs(d) > 1) {
      return Span{1, 0};
    }
    const double half = m_radiusX * std::sqrt(1 - d * d);
    return Span{static_cast<int>(std::ceil(m_centreX - half - 0.5)),
                static_cast<int>(std::floor(m_centreX + half - 0.5))};
  }

  int m_top;
  int m_bottom;
  double m_centreX;
  double m_centreY;
  double m_radiusX;
  double m_radiusY;
};

} // namespace

// The stock pen, brush and font are selected at once because the drawing methods use m_pen and
// m_brush without a null check.
DeviceContext::DeviceContext(PixelBuffer& buffer, POINT origin, const RECT& clip)
    : GdiObject(OBJ_DC), m_buffer(&buffer), m_origin(origin), m_clip(clip) {
  GdiObjectTable& table = GdiObjectTable::instance();
  for (int which : {BLACK_PEN, WHITE_BRUSH, DEFAULT_GUI_FONT}) {
    HGDIOBJ handle = table.stock(which);
    select(handle, table.find(handle));
  }
}

// The buffer's address is read from the parameter that m_bitmap's initialiser moves from. Members
// are initialised in the order of their declaration, so m_buffer has to be declared before
// m_bitmap.
DeviceContext::DeviceContext(HGDIOBJ bitmapHandle, std::shared_ptr<Bitmap> bitmap)
    : GdiObject(OBJ_MEMDC), m_buffer(&bitmap->pixels()), m_origin{0, 0}, m_clip(UNLIMITED),
      m_bitmapHandle(bitmapHandle), m_bitmap(std::move(bitmap)) {
  GdiObjectTable& table = GdiObjectTable::instance();
  for (int which : {BLACK_PEN, WHITE_BRUSH, DEFAULT_GUI_FONT}) {
    HGDIOBJ handle = table.stock(which);
    select(handle, table.find(handle));
  }
}

// The object's type decides which slot is replaced. The handle that was there is returned, so that
// a caller can select it again later; a null object or one of another type gives HGDI_ERROR and
// changes nothing. The context shares ownership of what it holds.
HGDIOBJ DeviceContext::select(HGDIOBJ handle, const std::shared_ptr<GdiObject>& object) {
  HGDIOBJ previous = nullptr;
  if (auto pen = std::dynamic_pointer_cast<Pen>(object)) {
    previous = m_penHandle;
    m_penHandle = handle;
    m_pen = std::move(pen);
  } else if (auto brush = std::dynamic_pointer_cast<Brush>(object)) {
    previous = m_brushHandle;
    m_brushHandle = handle;
    m_brush = std::move(brush);
  } else if (auto font = std::dynamic_pointer_cast<Font>(object)) {
    previous = m_fontHandle;
    m_fontHandle = handle;
    m_font = std::move(font);
  } else if (auto bitmap = std::dynamic_pointer_cast<Bitmap>(object)) {
    // A window's context draws on a buffer it was given, so a bitmap cannot take its place.
    if (!isMemory()) {
      return HGDI_ERROR;
    }
    previous = m_bitmapHandle;
    m_bitmapHandle = handle;
    m_bitmap = std::move(bitmap);
    // Drawing reaches the pixels through this pointer, so it has to change together with m_bitmap,
    // which keeps them alive.
    m_buffer = &m_bitmap->pixels();
  } else {
    return HGDI_ERROR;
  }
  return previous;
}

// The clip moves with the origin but not with the viewport. With origin x 10, a clip from 0 to 50
// and a buffer 40 wide, columns 10 to 39 remain. A clip wholly outside the buffer gives a box
// whose edges are equal or crossed, which callers must treat as empty.
DeviceContext::Box DeviceContext::bufferClip() const {
  Box box{m_clip.left + m_origin.x, m_clip.top + m_origin.y, m_clip.right + m_origin.x, m_clip.bottom + m_origin.y};
  box.left = std::max(box.left, 0);
  box.top = std::max(box.top, 0);
  box.right = std::min(box.right, buffer().width());
  box.bottom = std::min(box.bottom, buffer().height());
  return box;
}

// Accepts edges in either order. The result is already clipped, and is empty or crossed when
// nothing of the rectangle is visible.
DeviceContext::Box DeviceContext::toBuffer(RECT rect) const {
  rect = normalised(rect);
  const Box clip = bufferClip();
  return Box{std::max(bufferX(rect.left), clip.left), std::max(bufferY(rect.top), clip.top),
             std::min(bufferX(rect.right), clip.right), std::min(bufferY(rect.bottom), clip.bottom)};
}

void DeviceContext::fillBox(const Box& box, std::uint32_t value) {
  // Crossed boxes from toBuffer stop here. Nothing is clipped at this point, so the box must
  // already lie within the buffer.
  if (box.left < box.right && box.top < box.bottom) {
    buffer().fillRect(box.left, box.top, box.right, box.bottom, value);
  }
}

void DeviceContext::plotPen(const Box& clip, int x, int y, std::uint32_t value, int width) {
  if (width <= 1) {
    if (clip.contains(x, y)) {
      buffer().row(y)[x] = value;
    }
    return;
  }
  // The pen is a square around the point: width 3 covers -1 to 1, width 4 covers -2 to 1. Each
  // pixel is tested by itself, as the point may be outside the clip while part of the square is
  // inside.
  const int from = -(width / 2);
  for (int dy = from; dy < from + width; ++dy) {
    for (int dx = from; dx < from + width; ++dx) {
      if (clip.contains(x + dx, y + dy)) {
        buffer().row(y + dy)[x + dx] = value;
      }
    }
  }
}

// Bresenham's line from the current position. The end pixel is left out, so joined lines do not
// draw their common point twice, and a line of no length draws nothing. The position moves even
// with a null pen.
void DeviceContext::lineTo(POINT end) {
  POINT const start = m_position;
  m_position = end;
  if (!m_pen->draws()) {
    return;
  }
  const Box clip = bufferClip();
  std::uint32_t const value = pixelOf(m_pen->colour());
  int x = bufferX(start.x);
  int y = bufferY(start.y);
  const int endX = bufferX(end.x);
  const int endY = bufferY(end.y);
  const int deltaX = std::abs(endX - x);
  const int deltaY = -std::abs(endY - y);
  const int stepX = x < endX ? 1 : -1;
  const int stepY = y < endY ? 1 : -1;
  // deltaY is kept negative, so one error term serves both axes. From (0,0) to (3,1) it starts at
  // 3 - 1 = 2 and the pixels are (0,0), (1,0) and (2,1); the loop ends on reaching (3,1).
  int error = deltaX + deltaY;
  while (x != endX || y != endY) {
    plotPen(clip, x, y, value, m_pen->width());
    const int twice = 2 * error;
    if (twice >= deltaY) {
      error += deltaY;
      x += stepX;
    }
    if (twice <= deltaX) {
      error += deltaX;
      y += stepY;
    }
  }
}

void DeviceContext::rectangle(RECT bounds) {
  bounds = normalised(bounds);
  if (bounds.right - bounds.left < 1 || bounds.bottom - bounds.top < 1) {
    return;
  }
  if (!m_pen->draws()) {
    // Without an outline the filled area is one pixel narrower and lower, as the outline would
    // have covered the right and bottom edges.
    if (m_brush->fills()) {
      fillBox(toBuffer(RECT{bounds.left, bounds.top, bounds.right - 1, bounds.bottom - 1}), pixelOf(m_brush->colour()));
    }
    return;
  }
  if (m_brush->fills()) {
    // The inside is inset by one pixel whatever the pen's width; a wider outline is drawn
    // afterwards and covers the rest.
    fillBox(toBuffer(RECT{bounds.left + 1, bounds.top + 1, bounds.right - 1, bounds.bottom - 1}),
            pixelOf(m_brush->colour()));
  }
  std::uint32_t const value = pixelOf(m_pen->colour());
  // Held to the shorter side, so that the four edge bars stay within the bounds: a pen of 5 on a 3
  // by 10 rectangle draws as 3.
  const int width = std::min<int>(m_pen->width(), std::min(bounds.right - bounds.left, bounds.bottom - bounds.top));
  fillBox(toBuffer(RECT{bounds.left, bounds.top, bounds.right, bounds.top + width}), value);
  fillBox(toBuffer(RECT{bounds.left, bounds.bottom - width, bounds.right, bounds.bottom}), value);
  fillBox(toBuffer(RECT{bounds.left, bounds.top, bounds.left + width, bounds.bottom}), value);
  fillBox(toBuffer(RECT{bounds.right - width, bounds.top, bounds.right, bounds.bottom}), value);
}

// Each visible pixel inside goes to the pen if it is on the outline, else to the brush. With a
// null pen the edge pixels are filled by the brush too; with a null brush the inside keeps its old
// pixels.
void DeviceContext::ellipse(RECT bounds) {
  bounds = normalised(bounds);
  const EllipseSpans spans(bounds);
  const Box clip = bufferClip();
  const bool outline = m_pen->draws();
  std::uint32_t const penValue = pixelOf(m_pen->colour());
  std::uint32_t const brushValue = pixelOf(m_brush->colour());
  // The clip is in buffer coordinates and the spans are in logical ones, so viewport and origin
  // are taken off again. With a clip top of 0 and a sum of -100, drawing starts at row 100.
  const int fromY = std::max(spans.top(), clip.top - (m_viewport.y + m_origin.y));
  const int toY = std::min(spans.bottom(), clip.bottom - (m_viewport.y + m_origin.y));
  for (int y = fromY; y < toY; ++y) {
    const int fromX = std::max(spans.first(y), clip.left - (m_viewport.x + m_origin.x));
    // A span's last column is included but the clip's right edge is not, hence the 1.
    const int toX = std::min(spans.last(y), clip.right - 1 - (m_viewport.x + m_origin.x));
    for (int x = fromX; x <= toX; ++x) {
      const int bx = bufferX(x);
      const int by = bufferY(y);
      if (outline && spans.onOutline(x, y)) {
        buffer().row(by)[bx] = penValue;
      } else if (m_brush->fills()) {
        buffer().row(by)[bx] = brushValue;
      }
    }
  }
}

// Draws the part of the ellipse's outline that runs counter-clockwise from start to end. The two
// points give directions from the centre and need not lie on the ellipse.
void DeviceContext::arc(RECT bounds, POINT start, POINT end) {
  if (!m_pen->draws()) {
    return;
  }
  bounds = normalised(bounds);
  const EllipseSpans spans(bounds);
  const Box clip = bufferClip();
  std::uint32_t const value = pixelOf(m_pen->colour());
  const double centreX = (bounds.left + bounds.right) / 2.0;
  const double centreY = (bounds.top + bounds.bottom) / 2.0;
  // A point's direction from the centre, counter-clockwise as seen on the screen (whose y axis
  // points down) from the right: not the angle itself but a number from 0 to 4 (a whole turn)
  // that grows with it, which is all the comparisons below need.
  constexpr double turn = 4;
  // Right gives 0, up 1, left 2 and down 3; a point as far right as it is up gives 0.5. The centre
  // itself has no direction and is given 0, which also avoids dividing by zero.
  auto angleOf = [&](double x, double y) {
    const double dx = x - centreX;
    const double dy = centreY - y;
    if (dx == 0 && dy == 0) {
      return 0.0;
    }
    const double slope = dy / (std::abs(dx) + std::abs(dy));
    if (dx < 0) {
      return 2 - slope;
    }
    return slope < 0 ? turn + slope : slope;
  };
  const double from = angleOf(start.x, start.y);
  double sweep = angleOf(end.x, end.y) - from;
  // An arc that passes the rightward direction wraps: from 3 (down) to 1 (up) is -2, which becomes
  // a sweep of 2, half a turn.
  if (sweep < 0) {
    sweep += turn;
  }
  // Equal directions mean the complete ellipse, not an empty arc.
  const bool whole = sweep == 0;
  const int fromY = std::max(spans.top(), clip.top - (m_viewport.y + m_origin.y));
  const int toY = std::min(spans.bottom(), clip.bottom - (m_viewport.y + m_origin.y));
  for (int y = fromY; y < toY; ++y) {
    const int fromX = std::max(spans.first(y), clip.left - (m_viewport.x + m_origin.x));
    const int toX = std::min(spans.last(y), clip.right - 1 - (m_viewport.x + m_origin.x));
    for (int x = fromX; x <= toX; ++x) {
      if (!spans.onOutline(x, y)) {
        continue;
      }
      if (!whole) {
        // The pixel's centre is measured from the start in the same way. With a start of 3 and a
        // sweep of 2, direction 0.5 has offset 1.5 and is drawn; direction 2 has offset 3 and is
        // skipped.
        double offset = angleOf(x + 0.5, y + 0.5) - from;
        if (offset < 0) {
          offset += turn;
        }
        if (offset > sweep) {
          continue;
        }
      }
      const int bx = bufferX(x);
      const int by = bufferY(y);
      if (clip.contains(bx, by)) {
        buffer().row(by)[bx] = value;
      }
    }
  }
}

// Uses the brush passed in, not the selected one, and draws no outline.
void DeviceContext::fill(RECT rect, const Brush& brush) {
  if (brush.fills()) {
    fillBox(toBuffer(rect), pixelOf(brush.colour()));
  }
}

bool DeviceContext::setPixel(POINT point, COLORREF colour) {
  const int x = bufferX(point.x);
  const int y = bufferY(point.y);
  if (!bufferClip().contains(x, y)) {
    return false;
  }
  buffer().row(y)[x] = pixelOf(colour);
  return true;
}

// The clip applies to reading too: a point outside it gives CLR_INVALID even where the buffer has
// a pixel.
COLORREF DeviceContext::pixel(POINT point) const {
  const int x = bufferX(point.x);
  const int y = bufferY(point.y);
  if (!bufferClip().contains(x, y)) {
    return CLR_INVALID;
  }
  return colourOf(buffer().row(y)[x]);
}

// The origin is the top left of the text cell, not the baseline. Backgrounds have to be painted
// before the glyphs, because blend mixes the ink with the pixels already there.
void DeviceContext::text(POINT origin, std::u32string_view text, const RECT* clipRect, const RECT* opaqueRect,
                         bool fillCell) {
  FontFace& face = m_font->face(); // the callers checked that it has one
  Box clip = bufferClip();
  if (clipRect) {
    const Box limit = toBuffer(*clipRect);
    clip = Box{std::max(clip.left, limit.left), std::max(clip.top, limit.top), std::min(clip.right, limit.right),
               std::min(clip.bottom, limit.bottom)};
  }
  std::uint32_t const background = pixelOf(m_backgroundColour);
  // This is painted even for an empty text.
  if (opaqueRect) {
    Box box = toBuffer(*opaqueRect);
    if (clipRect) {
      box = Box{std::max(box.left, clip.left), std::max(box.top, clip.top), std::min(box.right, clip.right),
                std::min(box.bottom, clip.bottom)};
    }
    fillBox(box, background);
  }
  const std::vector<const FontFace::Glyph*> glyphs = face.glyphs(text);
  int penX = bufferX(origin.x);
  const int top = bufferY(origin.y);
  if (fillCell) {
    // The cell is as wide as the sum of the advances, so that the background also covers spaces,
    // which have no ink.
    int width = 0;
    for (const FontFace::Glyph* glyph : glyphs) {
      width += glyph->advance;
    }
    const Box cell{std::max(penX, clip.left), std::max(top, clip.top), std::min(penX + width, clip.right),
                   std::min(top + face.height(), clip.bottom)};
    fillBox(cell, background);
  }
  // With top 10 and an ascent of 12 the baseline is at 22, and a glyph whose top is 9 begins at
  // row 13.
  const int baseline = top + face.ascent();
  std::uint32_t const ink = pixelOf(m_textColour);
  for (const FontFace::Glyph* glyph : glyphs) {
    const int left = penX + glyph->left;
    const int glyphTop = baseline - glyph->top;
    // The clip is turned into the glyph's own rows and columns: a clip top of 5 and a glyph top of
    // 2 skip the first 3 rows.
    const int fromY = std::max(0, clip.top - glyphTop);
    const int toY = std::min(glyph->height, clip.bottom - glyphTop);
    const int fromX = std::max(0, clip.left - left);
    const int toX = std::min(glyph->width, clip.right - left);
    for (int y = fromY; y < toY; ++y) {
      const std::uint8_t* coverage = glyph->coverage.data() + static_cast<std::size_t>(y) * glyph->width;
      std::uint32_t* row = buffer().row(glyphTop + y) + left;
      for (int x = fromX; x < toX; ++x) {
        if (coverage[x]) {
          row[x] = blend(row[x], ink, coverage[x]);
        }
      }
    }
    penX += glyph->advance;
  }
}

// Copies by taking the nearest source pixel for each visible target pixel, without smoothing. The
// source's viewport and origin apply, but its clip does not; reads are bounded by its buffer.
void DeviceContext::stretchFrom(RECT target, const DeviceContext& source, RECT sourceRect) {
  // Reversed edges ask for a mirror image, and two reversals cancel out. This has to be worked out
  // before normalised puts the edges in order.
  const bool mirrorX = (target.right < target.left) != (sourceRect.right < sourceRect.left);
  const bool mirrorY = (target.bottom < target.top) != (sourceRect.bottom < sourceRect.top);
  target = normalised(target);
  sourceRect = normalised(sourceRect);
  const int width = target.right - target.left;
  const int height = target.bottom - target.top;
  const int sourceWidth = sourceRect.right - sourceRect.left;
  const int sourceHeight = sourceRect.bottom - sourceRect.top;
  if (width == 0 || height == 0 || sourceWidth == 0 || sourceHeight == 0) {
    return;
  }
  const Box clip = bufferClip();
  const PixelBuffer& from = source.buffer();
  const int fromLeft = source.bufferX(sourceRect.left);
  const int fromTop = source.bufferY(sourceRect.top);
  // Copying within one buffer reads from a snapshot, so overlapping areas come out right.
  PixelBuffer snapshot;
  const PixelBuffer* reading = &from;
  // The buffers are compared, not the contexts, so two contexts on one bitmap are covered as well.
  // The snapshot copies the whole buffer, however small the area.
  if (&from == m_buffer) {
    snapshot = from;
    reading = &snapshot;
  }
  const int firstRow = std::max(0, clip.top - bufferY(target.top));
  const int lastRow = std::min(height, clip.bottom - bufferY(target.top));
  const int firstColumn = std::max(0, clip.left - bufferX(target.left));
  const int lastColumn = std::min(width, clip.right - bufferX(target.left));
  for (int row = firstRow; row < lastRow; ++row) {
    const int y = bufferY(target.top) + row;
    // Samples at the centre of the target row. Four source rows shrunk to two give rows 1 and 3;
    // two stretched to four give 0, 0, 1, 1; equal heights map each row to itself. The products
    // are 64-bit because they can exceed an int.
    int sourceRow = static_cast<int>((static_cast<long long>(row) * 2 + 1) * sourceHeight / (2LL * height));
    if (mirrorY) {
      sourceRow = sourceHeight - 1 - sourceRow;
    }
    const int sy = fromTop + sourceRow;
    // Where the source rectangle reaches beyond its buffer, the target keeps its old pixels;
    // columns are treated the same below.
    if (sy < 0 || sy >= reading->height()) {
      continue;
    }
    const std::uint32_t* sourcePixels = reading->row(sy);
    std::uint32_t* targetPixels = buffer().row(y);
    for (int column = firstColumn; column < lastColumn; ++column) {
      const int x = bufferX(target.left) + column;
      int sourceColumn = static_cast<int>((static_cast<long long>(column) * 2 + 1) * sourceWidth / (2LL * width));
      if (mirrorX) {
        sourceColumn = sourceWidth - 1 - sourceColumn;
      }
      const int sx = fromLeft + sourceColumn;
      if (sx < 0 || sx >= reading->width()) {
        continue;
      }
      targetPixels[x] = sourcePixels[sx];
    }
  }
}

} // namespace platform
