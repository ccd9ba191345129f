// The drawing functions of the platform API: handle checks and last errors here, the drawing
// itself in DeviceContext.

#include "platform/api/Gdi.h"
#include "platform/api/Kernel.h"
#include "platform/gdi/DeviceContext.h"
#include "platform/gdi/DeviceContextFactory.h"
#include "platform/gdi/GdiObjectTable.h"
#include "platform/gdi/MnemonicText.h"
#include "platform/gdi/ScreenResolution.h"
#include "platform/kernel/CodePage.h"
#include "platform/resources/ProgramResources.h"

#include <algorithm>
#include <cstring>
#include <string_view>

using platform::Bitmap;
using platform::Brush;
using platform::DeviceContext;
using platform::Font;
using platform::GdiObject;
using platform::GdiObjectTable;
using platform::Pen;

namespace {

GdiObjectTable& table() { return GdiObjectTable::instance(); }

// The platform's number for a resource that is not there; the window manager's LoadIconA answers it too.

std::shared_ptr<DeviceContext> contextOf(HDC handle) {
  // The shared pointer keeps the context alive through the caller's whole drawing call, even if
  // its handle is removed from the table meanwhile.
  auto context = table().findAs<DeviceContext>(handle);
  if (!context) {
    SetLastError(ERROR_INVALID_HANDLE);
  }
  return context;
}

// The table takes over the caller's reference, and its untyped handle is cast to the kind the API
// function returns.
template <class Handle>
Handle addObject(std::shared_ptr<GdiObject> object) {
  return static_cast<Handle>(table().add(std::move(object)));
}

// CP932 bytes as code points; `length` -1 means up to the terminator.
std::u32string decode(LPCSTR text, int length) {
  if (!text || length == 0) {
    return {};
  }
  // Any negative length means up to the terminator here, not just -1. TextOutA and
  // GetTextExtentPoint32A refuse negative lengths before they call this; DrawTextA accepts them
  // and measures the text itself.
  std::size_t const size = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
  return platform::CodePage::toUtf32(std::string_view(text, size));
}

// FALSE is 0, so functions that answer a count or a height, such as FillRect and DrawTextA, return
// this as their failure value too. Those that answer a handle set the error themselves and return
// null.
BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

} // namespace

namespace platform {

HDC DeviceContextFactory::makeForBuffer(PixelBuffer& buffer, POINT origin, const RECT& clip) {
  return static_cast<HDC>(table().add(std::make_shared<DeviceContext>(buffer, origin, clip)));
}

BOOL DeviceContextFactory::setClip(HDC handle, const RECT& clip) {
  auto context = contextOf(handle);
  // Contexts over a buffer and memory contexts share one handle table and one class, so the kind
  // is checked here. A memory context is bounded by its bitmap and takes no clip from outside.
  if (!context || context->isMemory()) {
    return fail(ERROR_INVALID_HANDLE);
  }
  context->setClip(clip);
  return TRUE;
}

BOOL DeviceContextFactory::release(HDC handle) {
  auto context = contextOf(handle);
  if (!context || context->isMemory()) {
    return fail(ERROR_INVALID_HANDLE);
  }
  // The local pointer still holds the context after the table lets go, so it is destroyed, and its
  // selected objects released, as this function returns, unless someone else holds it too.
  table().remove(handle);
  return TRUE;
}

} // namespace platform

HDC CreateCompatibleDC(HDC) {
  // The argument is ignored, so a null handle serves as well. The stock bitmap is selected at
  // first, which gives the caller's first SelectObject of a bitmap a real handle to return and
  // later put back.
  HGDIOBJ bitmapHandle = table().stock(GdiObjectTable::DEFAULT_BITMAP);
  auto bitmap = table().findAs<Bitmap>(bitmapHandle);
  return addObject<HDC>(std::make_shared<DeviceContext>(bitmapHandle, std::move(bitmap)));
}

BOOL DeleteDC(HDC handle) {
  auto context = contextOf(handle);
  // The mirror of DeviceContextFactory::release: only memory contexts end here, so a program
  // cannot delete a context that belongs to a BeginPaint or GetDC.
  if (!context || !context->isMemory()) {
    return fail(ERROR_INVALID_HANDLE);
  }
  table().remove(handle);
  return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  if (width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // One zero side makes both sides 1: 0 × 50 gives a 1 × 1 bitmap, not 1 × 50.
  if (width == 0 || height == 0) {
    width = height = 1;
  }
  // About 32 768 × 32 768 at most: nothing this program draws comes near it.
  if (static_cast<long long>(width) * height > (1LL << 30)) {
    // The product is taken in 64 bits because 65536 × 65536 would overflow an int. Exactly 2^30
    // pixels still pass.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return addObject<HBITMAP>(std::make_shared<Bitmap>(width, height));
}

HBITMAP LoadBitmapA(HINSTANCE, LPCSTR name) {
  // Only numbered resources are looked up; a name given as a string ends as not found.
  const platform::ResourceImage* image =
      name && IS_INTRESOURCE(name) ? platform::ProgramResources::bitmap(LOWORD(reinterpret_cast<ULONG_PTR>(name)))
                                   : nullptr;
  // The pixel count must match the size exactly, since the copy below writes as many pixels as the
  // image has into a buffer made for width × height.
  if (!image || image->width <= 0 || image->height <= 0 ||
      image->pixels.size() != static_cast<std::size_t>(image->width) * image->height) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // The program gets its own copy, so drawing into the bitmap through a memory context leaves the
  // resource as it was for the next load.
  auto bitmap = std::make_shared<Bitmap>(image->width, image->height);
  std::copy(image->pixels.begin(), image->pixels.end(), bitmap->pixels().data());
  return addObject<HBITMAP>(std::move(bitmap));
}

HGDIOBJ GetStockObject(int which) {
  HGDIOBJ handle = which < 0 ? nullptr : table().stock(which);
  if (!handle) {
    SetLastError(ERROR_INVALID_PARAMETER);
  }
  return handle;
}

HPEN CreatePen(int style, int width, COLORREF colour) {
  // Other styles, such as dashes, are refused instead of being drawn as something else.
  if (style != PS_SOLID && style != PS_NULL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return addObject<HPEN>(std::make_shared<Pen>(style, width, colour));
}

HBRUSH CreateSolidBrush(COLORREF colour) { return addObject<HBRUSH>(std::make_shared<Brush>(BS_SOLID, colour)); }

HFONT CreateFontIndirectA(const LOGFONTA* description) {
  if (!description) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The stock font supplies the face for the default height and the proportions for a cell height.
  // It is required for a negative height too, so every height fails alike when no font can be
  // found.
  auto stock = table().findAs<Font>(table().stock(DEFAULT_GUI_FONT));
  if (!stock || !stock->hasFace()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  std::shared_ptr<platform::FontFace> face;
  if (description->lfHeight == 0) {
    // The made face is taken, not the screen-scaled one, because the new font follows the screen
    // and scales it itself. With a 12 pixel face at 144 dpi, face() would give 18 pixels here and
    // scaling again would make it 27.
    face = stock->madeFace().shared_from_this();
  } else if (description->lfHeight < 0) {
    // A negative height is the em itself: -16 asks for an em of 16 pixels, which is not scaled to
    // the screen.
    face = platform::FontFace::forPixelSize(-description->lfHeight);
  } else {
    // A cell height: the em that gives a cell of about that many pixels.
    platform::FontFace& reference = stock->face();
    // If the stock face has an em of 12 and a cell of 16, a height of 24 gives 24 * 12 / 16 = 18.
    // The inner maximum prevents a division by zero; the one below raises an em that rounds down
    // to 0, as for a height of 1.
    const int em = description->lfHeight * reference.pixelSize() / std::max(reference.height(), 1);
    face = platform::FontFace::forPixelSize(std::max(em, 1));
  }
  if (!face) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  LOGFONTA kept = *description;
  // The caller's name may fill the whole array without a terminator. Ending it here also means the
  // strncpy below, which stops one byte short, leaves a terminated string.
  kept.lfFaceName[LF_FACESIZE - 1] = '\0';
  if (kept.lfFaceName[0] == '\0') {
    std::strncpy(kept.lfFaceName, face->familyName().c_str(), LF_FACESIZE - 1);
  }
  // The default height is the stock font's, which follows the screen's resolution as it does.
  return addObject<HFONT>(std::make_shared<Font>(kept, std::move(face), description->lfHeight == 0));
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ objectHandle) {
  auto context = contextOf(handle);
  if (!context) {
    return nullptr;
  }
  auto object = table().find(objectHandle);
  // Contexts live in the same table as pens and bitmaps but can never be selected into one
  // another.
  if (!object || object->type() == OBJ_DC || object->type() == OBJ_MEMDC) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  HGDIOBJ previous = context->select(objectHandle, object);
  // Failure has two values: null for a bad handle, and HGDI_ERROR, passed on unchanged, for an
  // object this context does not accept.
  if (previous == HGDI_ERROR) {
    SetLastError(ERROR_INVALID_PARAMETER);
  }
  return previous;
}

BOOL DeleteObject(HGDIOBJ handle) {
  auto object = table().find(handle);
  if (!object || object->type() == OBJ_DC || object->type() == OBJ_MEMDC) {
    return fail(ERROR_INVALID_HANDLE);
  }
  // Only the table's reference goes. A context that has the object selected holds a shared pointer
  // of its own and can go on drawing with it, though the handle no longer finds it.
  table().remove(handle);
  return TRUE;
}

namespace {

template <class Record>
int copyRecord(const Record& record, int size, LPVOID buffer) {
  // A null buffer asks for the size needed. Otherwise a short buffer gets the leading bytes only:
  // a size of 10 copies 10 bytes, and a negative size copies none.
  if (!buffer) {
    return static_cast<int>(sizeof(Record));
  }
  const int count = std::clamp(size, 0, static_cast<int>(sizeof(Record)));
  std::memcpy(buffer, &record, static_cast<std::size_t>(count));
  return count;
}

} // namespace

int GetObjectA(HGDIOBJ handle, int size, LPVOID buffer) {
  auto object = table().find(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // The object's class decides which record is written. A context matches none of these and ends
  // in the error at the bottom.
  if (auto pen = std::dynamic_pointer_cast<Pen>(object)) {
    LOGPEN record{static_cast<UINT>(pen->style()), POINT{pen->width(), 0}, pen->colour()};
    return copyRecord(record, size, buffer);
  }
  if (auto brush = std::dynamic_pointer_cast<Brush>(object)) {
    LOGBRUSH record{brush->style(), brush->colour(), 0};
    return copyRecord(record, size, buffer);
  }
  if (auto bitmap = std::dynamic_pointer_cast<Bitmap>(object)) {
    BITMAP record{};
    record.bmWidth = bitmap->pixels().width();
    record.bmHeight = bitmap->pixels().height();
    // Each pixel takes 4 bytes, so rows need no padding: a width of 10 gives 40. The fields not
    // set here stay zero, so the record offers no pointer to the pixels.
    record.bmWidthBytes = record.bmWidth * 4;
    record.bmPlanes = 1;
    record.bmBitsPixel = 32;
    return copyRecord(record, size, buffer);
  }
  if (auto font = std::dynamic_pointer_cast<Font>(object)) {
    // Asking for the description makes the font look up its face first, so a name left blank in a
    // font made by pixel size is already filled in when it is copied.
    return copyRecord(font->description(), size, buffer);
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

DWORD GetObjectType(HGDIOBJ handle) {
  auto object = table().find(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return object->type();
}

COLORREF SetTextColor(HDC handle, COLORREF colour) {
  auto context = contextOf(handle);
  if (!context) {
    return CLR_INVALID;
  }
  // The context keeps only the low 24 bits of a colour, so a previous colour can never be mistaken
  // for CLR_INVALID.
  COLORREF const previous = context->textColour();
  context->setTextColour(colour);
  return previous;
}

COLORREF GetTextColor(HDC handle) {
  auto context = contextOf(handle);
  return context ? context->textColour() : CLR_INVALID;
}

COLORREF SetBkColor(HDC handle, COLORREF colour) {
  auto context = contextOf(handle);
  if (!context) {
    return CLR_INVALID;
  }
  COLORREF const previous = context->backgroundColour();
  context->setBackgroundColour(colour);
  return previous;
}

int SetBkMode(HDC handle, int mode) {
  auto context = contextOf(handle);
  if (!context) {
    return 0;
  }
  // The context stores any number it is given, so the check has to be here. Neither valid mode is
  // 0, which leaves 0 free to mean failure.
  if (mode != TRANSPARENT && mode != OPAQUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int previous = context->backgroundMode();
  context->setBackgroundMode(mode);
  return previous;
}

BOOL SetViewportOrgEx(HDC handle, int x, int y, POINT* previous) {
  auto context = contextOf(handle);
  if (!context) {
    return FALSE;
  }
  // The old origin is handed out before it is replaced, so that the caller can restore it later;
  // null means it is not wanted.
  if (previous) {
    *previous = context->viewport();
  }
  context->setViewport(POINT{x, y});
  return TRUE;
}

BOOL GetViewportOrgEx(HDC handle, POINT* origin) {
  auto context = contextOf(handle);
  if (!context || !origin) {
    // For a bad handle contextOf has already set the error, and plain FALSE leaves
    // ERROR_INVALID_HANDLE in place.
    return context ? fail(ERROR_INVALID_PARAMETER) : FALSE;
  }
  *origin = context->viewport();
  return TRUE;
}

BOOL MoveToEx(HDC handle, int x, int y, POINT* previous) {
  auto context = contextOf(handle);
  if (!context) {
    return FALSE;
  }
  if (previous) {
    *previous = context->position();
  }
  // Nothing is drawn; the point is kept in the context as the start of the next LineTo.
  context->moveTo(POINT{x, y});
  return TRUE;
}

BOOL LineTo(HDC handle, int x, int y) {
  auto context = contextOf(handle);
  if (!context) {
    return FALSE;
  }
  context->lineTo(POINT{x, y});
  return TRUE;
}

BOOL Rectangle(HDC handle, int left, int top, int right, int bottom) {
  auto context = contextOf(handle);
  if (!context) {
    return FALSE;
  }
  context->rectangle(RECT{left, top, right, bottom});
  return TRUE;
}

BOOL Ellipse(HDC handle, int left, int top, int right, int bottom) {
  auto context = contextOf(handle);
  if (!context) {
    return FALSE;
  }
  context->ellipse(RECT{left, top, right, bottom});
  return TRUE;
}

BOOL Arc(HDC handle, int left, int top, int right, int bottom, int startX, int startY, int endX, int endY) {
  auto context = contextOf(handle);
  if (!context) {
    return FALSE;
  }
  context->arc(RECT{left, top, right, bottom}, POINT{startX, startY}, POINT{endX, endY});
  return TRUE;
}

int FillRect(HDC handle, const RECT* rect, HBRUSH brushHandle) {
  auto context = contextOf(handle);
  if (!context) {
    return 0;
  }
  // The brush comes from the argument, not from the context's selection, which stays as it is.
  auto brush = table().findAs<Brush>(brushHandle);
  if (!rect || !brush) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  context->fill(*rect, *brush);
  return 1;
}

BOOL SetPixelV(HDC handle, int x, int y, COLORREF colour) {
  auto context = contextOf(handle);
  if (!context) {
    return FALSE;
  }
  return context->setPixel(POINT{x, y}, colour) ? TRUE : fail(ERROR_INVALID_PARAMETER);
}

COLORREF GetPixel(HDC handle, int x, int y) {
  auto context = contextOf(handle);
  return context ? context->pixel(POINT{x, y}) : CLR_INVALID;
}

BOOL TextOutA(HDC handle, int x, int y, LPCSTR text, int length) {
  auto context = contextOf(handle);
  if (!context) {
    return FALSE;
  }
  if (length < 0 || (!text && length > 0)) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  // This test must come before any use of face(), which dereferences the face unchecked. The other
  // text functions repeat it for the same reason.
  if (!context->font() || !context->font()->hasFace()) {
    return fail(ERROR_FILE_NOT_FOUND);
  }
  context->text(POINT{x, y}, decode(text, length), nullptr, nullptr, context->backgroundMode() == OPAQUE);
  return TRUE;
}

BOOL ExtTextOutA(HDC handle, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length,
                 const INT* widths) {
  auto context = contextOf(handle);
  if (!context) {
    return FALSE;
  }
  // Character spacing is refused, not ignored, as the text would come out at the wrong width. The
  // rectangle is required only when an option uses it.
  if (widths || (!text && length > 0) || ((options & (ETO_OPAQUE | ETO_CLIPPED)) && !rect)) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  if (!context->font() || !context->font()->hasFace()) {
    return fail(ERROR_FILE_NOT_FOUND);
  }
  const RECT* clip = (options & ETO_CLIPPED) ? rect : nullptr;
  const RECT* opaque = (options & ETO_OPAQUE) ? rect : nullptr;
  // With ETO_OPAQUE the rectangle is filled in place of the text's cell, whatever the background
  // mode. Empty text is allowed, so a call can serve just to fill the rectangle.
  context->text(POINT{x, y}, decode(text, static_cast<int>(length)), clip, opaque,
                !opaque && context->backgroundMode() == OPAQUE);
  return TRUE;
}

BOOL GetTextExtentPoint32A(HDC handle, LPCSTR text, int length, SIZE* size) {
  auto context = contextOf(handle);
  if (!context) {
    return FALSE;
  }
  if (!size || length < 0 || (!text && length > 0)) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  if (!context->font() || !context->font()->hasFace()) {
    return fail(ERROR_FILE_NOT_FOUND);
  }
  platform::FontFace& face = context->font()->face();
  // The width is the plain sum of the advances, and the height is the face's whatever the text
  // holds: empty text measures 0 by one cell height.
  size->cx = face.advance(decode(text, length));
  size->cy = face.height();
  return TRUE;
}

namespace {

// A single-line text that starts at the left edge (or is cut to fit) shows only what its rectangle
// can hold, so only a prefix of it is decoded: every shown character is at most two bytes and nearly
// every one is at least a pixel wide. The margin keeps the prefix generous for line ends and prefixes
// that are dropped before drawing. A paint then costs what the rectangle holds, not what the text holds.
std::size_t shownPrefixBytes(int available) { return 4 * static_cast<std::size_t>(std::max(available, 0) + 16) + 1024; }

// The number of leading characters whose advances, summed from the start, stay within `available`.
std::size_t fittingCharacters(platform::FontFace& face, std::u32string_view line, int available) {
  // With advances of 8 and 20 available the sums run 8, 16, 24, so 2 characters fit. A sum equal
  // to the limit still fits, and a negative limit gives 0.
  int width = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    width += face.advance(line.substr(i, 1));
    if (width > available) {
      return i;
    }
  }
  return line.size();
}

} // namespace

int DrawTextA(HDC handle, LPCSTR text, int length, RECT* rect, UINT format) {
  auto context = contextOf(handle);
  if (!context) {
    return 0;
  }
  if (!rect || (!text && length != 0)) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  if (!context->font() || !context->font()->hasFace()) {
    return fail(ERROR_FILE_NOT_FOUND);
  }
  platform::FontFace& face = context->font()->face();
  const int available = rect->right - rect->left;
  std::size_t const size = !text ? 0 : length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
  const bool leftAligned = !(format & (DT_CENTER | DT_RIGHT));
  // Shortening is allowed only where the rest cannot matter. Measuring and unclipped drawing need
  // the whole text, and so does centred or right-aligned text, whose start depends on its full
  // width, unless an ellipsis cuts it to the rectangle anyway.
  const bool clipped = !(format & (DT_CALCRECT | DT_NOCLIP)) && (leftAligned || (format & DT_END_ELLIPSIS));
  // A rectangle 100 pixels wide allows 4 * (100 + 16) + 1024 = 1488 bytes; shorter text is decoded
  // whole.
  const bool cut = clipped && size > shownPrefixBytes(available);
  std::string_view bytes(text != nullptr ? text : "", cut ? shownPrefixBytes(available) : size);
  // Without DT_NOPREFIX an ampersand marks the next character as a mnemonic and is not drawn.
  std::string shown;
  if (!(format & DT_NOPREFIX)) {
    shown = platform::MnemonicText::parse(bytes).shown;
    // The view now points into `shown`, which is therefore declared outside this block and must
    // stay unchanged until the text is decoded.
    bytes = shown;
  }
  std::u32string line = decode(bytes.data(), static_cast<int>(bytes.size()));
  if (cut && !line.empty()) {
    line.pop_back(); // the prefix may end inside a double-byte character
  }
  // Everything is laid out as one line, whatever the format says: "a", a line break and "b" are
  // drawn as "ab".
  std::erase_if(line, [](char32_t character) { return character == U'\r' || character == U'\n'; });
  int width = face.advance(line);
  // A text that was cut gets its dots even if the prefix happens to fit, because more follows it.
  if ((format & DT_END_ELLIPSIS) && (cut || width > available)) {
    std::u32string const dots = U"...";
    // Room for the dots is set aside first. With 50 available, dots of 12 and characters of 8, 38
    // are left, 4 characters fit, and the result is 44 wide. If even the dots are too wide, they
    // alone remain.
    line.resize(fittingCharacters(face, line, available - face.advance(dots)));
    line += dots;
    width = face.advance(line);
  }
  const int height = face.height();
  // Measuring moves only the right and bottom edges and draws nothing. With DT_END_ELLIPSIS the
  // width is that of the shortened text.
  if (format & DT_CALCRECT) {
    rect->right = rect->left + width;
    rect->bottom = rect->top + height;
    return height;
  }
  int x = rect->left;
  if (format & DT_CENTER) {
    // Text wider than the rectangle gives a negative offset: 140 in 100 starts 20 to the left, so
    // it sticks out equally on both sides and the clip trims it. DT_CENTER wins if DT_RIGHT is set
    // too.
    x = rect->left + (available - width) / 2;
  } else if (format & DT_RIGHT) {
    x = rect->right - width;
  }
  int y = rect->top;
  if (format & DT_VCENTER) {
    y = rect->top + (rect->bottom - rect->top - height) / 2;
  }
  context->text(POINT{x, y}, line, (format & DT_NOCLIP) ? nullptr : rect, nullptr, context->backgroundMode() == OPAQUE);
  return height;
}

int GetTextFaceA(HDC handle, int size, LPSTR face) {
  auto context = contextOf(handle);
  if (!context) {
    return 0;
  }
  if (!context->font() || !context->font()->hasFace()) {
    return fail(ERROR_FILE_NOT_FOUND);
  }
  // This is the family of the face that really draws, which may differ from the name the font was
  // asked for with.
  const std::string& name = context->font()->face().familyName();
  if (!face) {
    // This answer counts the terminator, while the one at the end does not. For "Sans" a null
    // buffer gives 5; a buffer of 3 receives "Sa" and gives 2.
    return static_cast<int>(name.size()) + 1;
  }
  if (size <= 0) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  std::size_t const count = std::min(name.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(face, name.data(), count);
  face[count] = '\0';
  return static_cast<int>(count);
}

int GetDeviceCaps(HDC handle, int index) {
  if (!contextOf(handle)) {
    return 0;
  }
  // An index not listed answers 0 without setting an error.
  switch (index) {
  case LOGPIXELSX:
  case LOGPIXELSY:
    return platform::screenDotsPerInch();
  default:
    return 0;
  }
}

BOOL GetTextMetricsA(HDC handle, TEXTMETRICA* metrics) {
  auto context = contextOf(handle);
  if (!context) {
    return FALSE;
  }
  if (!metrics) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  if (!context->font() || !context->font()->hasFace()) {
    return fail(ERROR_FILE_NOT_FOUND);
  }
  platform::FontFace& face = context->font()->face();
  TEXTMETRICA record{};
  record.tmAscent = face.ascent();
  record.tmDescent = face.descent();
  record.tmHeight = face.ascent() + face.descent();
  // This is the part of the cell beyond the em: a cell of 16 with an em of 12 gives 4. A face
  // whose cell is smaller than its em gets 0, not a negative value.
  record.tmInternalLeading = std::max(record.tmHeight - face.pixelSize(), 0);
  record.tmExternalLeading = 0;
  record.tmAveCharWidth = face.averageWidth();
  record.tmMaxCharWidth = face.maximumWidth();
  record.tmWeight = FW_NORMAL;
  record.tmDigitizedAspectX = platform::screenDotsPerInch();
  record.tmDigitizedAspectY = platform::screenDotsPerInch();
  record.tmFirstChar = 0x20;
  record.tmLastChar = 0xFC;
  record.tmDefaultChar = '?';
  record.tmBreakChar = ' ';
  record.tmPitchAndFamily = 0x30; // a variable pitch, sans-serif face
  record.tmCharSet = SHIFTJIS_CHARSET;
  *metrics = record;
  return TRUE;
}

BOOL StretchBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, DWORD operation) {
  auto targetContext = contextOf(target);
  auto sourceContext = contextOf(source);
  if (!targetContext || !sourceContext) {
    return FALSE;
  }
  // Only a plain copy is supported; operations that combine source and target are refused before
  // anything is drawn.
  if (operation != SRCCOPY) {
    return fail(ERROR_INVALID_PARAMETER);
  }
  // Sizes become edges without being sorted, so a negative one survives as a right edge left of
  // the left edge: x 10 and width -4 give 10 to 6, which stretchFrom draws mirrored.
  targetContext->stretchFrom(RECT{x, y, x + width, y + height}, *sourceContext,
                             RECT{sourceX, sourceY, sourceX + sourceWidth, sourceY + sourceHeight});
  return TRUE;
}

BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD operation) {
  // Equal sizes on both sides make the stretch a one-to-one copy, with the same checks and errors.
  return StretchBlt(target, x, y, width, height, source, sourceX, sourceY, width, height, operation);
}
