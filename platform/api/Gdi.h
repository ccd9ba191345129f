#pragma once
// Platform API: drawing. Device contexts draw into 32-bit pixel buffers that the platform owns:
// window contexts (BeginPaint, GetDC, declared with the window manager) into a window's backing
// store, memory contexts into bitmaps. Texts are CP932 bytes, drawn with an anti-aliased
// Japanese-capable face. Objects (pens, brushes, fonts, bitmaps) may be made and deleted on any
// thread; a device context is used by one thread at a time.
//
// Coordinates: a logical point (x, y) lands on device pixel (x + viewport x, y + viewport y).
// Rectangles are [left, right) × [top, bottom).

#include "platform/api/Types.h"

// Colours are COLORREF values, red in the low byte (RGB in Types.h).
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_NULL = 5;

// Brush styles, as GetObjectA reports them in LOGBRUSH.
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Raster operations: only plain copying is supported.
constexpr DWORD SRCCOPY = 0x00CC0020;

// Stock objects (GetStockObject). Never deleted: DeleteObject on them answers TRUE and does nothing.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

// Object types (GetObjectType).
constexpr DWORD OBJ_PEN = 1;
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;
constexpr DWORD OBJ_FONT = 6;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_MEMDC = 10;

// What SelectObject answers when it fails.
inline HGDIOBJ const HGDI_ERROR = reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(-1));

// ExtTextOutA options.
constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

// DrawTextA formats (one line only; DT_WORDBREAK is not supported).
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;
  COLORREF lopnColor;
};

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
};

// GetObjectA fills as much of this as the caller's size allows: the first 24 bytes hold every
// field but bmBits, so a caller that asks for 24 bytes gets width and height.
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

constexpr int LF_FACESIZE = 32;

struct LOGFONTA {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];
};

constexpr BYTE SHIFTJIS_CHARSET = 128;
constexpr LONG FW_NORMAL = 400;

struct TEXTMETRICA {
  LONG tmHeight; // ascent + descent
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  BYTE tmFirstChar;
  BYTE tmLastChar;
  BYTE tmDefaultChar;
  BYTE tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};

// Memory contexts. A new memory context has a 1 × 1 bitmap selected; select a bitmap to draw on it.
HDC CreateCompatibleDC(HDC context);
BOOL DeleteDC(HDC context);
// A width × height bitmap of black pixels (either size 0 makes a 1 × 1 bitmap).
HBITMAP CreateCompatibleBitmap(HDC context, int width, int height);
// A new bitmap with the pixels of a bitmap resource the program registered under that number
// (PlatformRegisterBitmap, User.h); delete it with DeleteObject. 0 and last error 1814 (resource
// name not found) when there is no such bitmap, or the name is not a number.
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);

// Objects.
HGDIOBJ GetStockObject(int which);
HPEN CreatePen(int style, int width, COLORREF colour);
HBRUSH CreateSolidBrush(COLORREF colour);
// A font of the platform's Japanese face; only the height (pixels: negative for the character
// height, positive for the cell height, 0 for the default) and lfFaceName are looked at.
HFONT CreateFontIndirectA(const LOGFONTA* font);
// Answers the object it replaced (pen, brush, font, bitmap); 0 for a bad handle, HGDI_ERROR when a
// bitmap cannot be selected (into a window context, say).
HGDIOBJ SelectObject(HDC context, HGDIOBJ object);
// An object still selected into a context stays usable there until it is replaced.
BOOL DeleteObject(HGDIOBJ object);
// LOGPEN, LOGBRUSH, BITMAP or LOGFONTA; answers the bytes written (at most size), or with a null
// buffer the size of the whole record; 0 for a bad handle.
int GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
DWORD GetObjectType(HGDIOBJ object);

// State. Each answers the previous value; CLR_INVALID or 0 for a bad context.
COLORREF SetTextColor(HDC context, COLORREF colour);
COLORREF GetTextColor(HDC context);
COLORREF SetBkColor(HDC context, COLORREF colour);
int SetBkMode(HDC context, int mode);
BOOL SetViewportOrgEx(HDC context, int x, int y, POINT* previous);
BOOL GetViewportOrgEx(HDC context, POINT* origin);

// Drawing with the selected pen (outlines, lines) and brush (fills).
BOOL MoveToEx(HDC context, int x, int y, POINT* previous);
// Draws from the current position to (x, y), leaving out (x, y) itself, which becomes the current
// position.
BOOL LineTo(HDC context, int x, int y);
BOOL Rectangle(HDC context, int left, int top, int right, int bottom);
BOOL Ellipse(HDC context, int left, int top, int right, int bottom);
// Counter-clockwise from the start radial to the end radial; equal radials draw the whole ellipse.
BOOL Arc(HDC context, int left, int top, int right, int bottom, int startX, int startY, int endX, int endY);
// Fills with the brush, pen ignored, the brush selected into the context untouched.
int FillRect(HDC context, const RECT* rect, HBRUSH brush);
BOOL SetPixelV(HDC context, int x, int y, COLORREF colour);
// CLR_INVALID outside the clip or the surface.
COLORREF GetPixel(HDC context, int x, int y);

// Text: (x, y) is the top left corner of the text's cell, which is tmHeight high and as wide as
// GetTextExtentPoint32A says. In OPAQUE mode the cell is first filled with the background colour.
BOOL TextOutA(HDC context, int x, int y, LPCSTR text, int length);
// ETO_OPAQUE fills `rect` with the background colour; ETO_CLIPPED keeps the text inside `rect`.
// `widths` is not supported and must be null.
BOOL ExtTextOutA(HDC context, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length,
                 const INT* widths);
BOOL GetTextExtentPoint32A(HDC context, LPCSTR text, int length, SIZE* size);
// One line of text placed in `rect` (DT_LEFT/CENTER/RIGHT, DT_VCENTER, DT_END_ELLIPSIS, DT_NOCLIP,
// DT_CALCRECT); line breaks are drawn as nothing. `length` -1 means zero-terminated. Answers the
// text height.
int DrawTextA(HDC context, LPCSTR text, int length, RECT* rect, UINT format);
// The face name of the selected font, as fontconfig reports the family (for example "IPAPGothic"),
// zero-terminated and cut to size - 1 bytes; answers the bytes copied without the terminator, or
// with a null buffer the length + 1.
int GetTextFaceA(HDC context, int size, LPSTR face);
BOOL GetTextMetricsA(HDC context, TEXTMETRICA* metrics);

// What a device context draws on: LOGPIXELSX and LOGPIXELSY give the screen's dots per inch (96
// unless the desktop says otherwise, Xft.dpi on X11); the stock GUI font and the system metrics
// are sized for it. 0 for another index or a bad context.
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
int GetDeviceCaps(HDC context, int index);

// Copies with SRCCOPY only (anything else fails with ERROR_INVALID_PARAMETER). Source pixels
// outside the source surface are not copied. StretchBlt picks the nearest source pixel; a negative
// width or height mirrors.
BOOL BitBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD operation);
BOOL StretchBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, int sourceWidth,
                int sourceHeight, DWORD operation);
