#pragma once
// Platform API: the common controls: the report-mode list control "SysListView32" and the
// one-line edit control "Edit" that the list opens over a label being edited. Their messages are sent to it from any
// thread (SendMessageA carries them to the window's thread); its notifications reach its parent as WM_NOTIFY on the
// window's thread. Texts are CP932 bytes.

#include "platform/api/Types.h"
#include "platform/api/User.h"

// Registers the "SysListView32" and "Edit" window classes for the calling process. Call it before
// creating a list or an edit; calling it again does nothing.
void InitCommonControls();

inline LPCSTR const WC_LISTVIEWA = "SysListView32";
inline LPCSTR const WC_EDITA = "Edit";

// The edit control: one line of CP932 text with a caret, in the window's font. Its window text
// (WM_SETTEXT, WM_GETTEXT, WM_GETTEXTLENGTH) is its content, at most 255 bytes. It takes WM_CHAR
// bytes and the editing keys (WM_KEYDOWN: Left, Right, Home, End, Delete, Backspace) and places its
// caret where it is clicked; its parent hears of every change to the text through WM_COMMAND
// (wParam: EN_CHANGE in the high word, the edit's id in the low one; lParam: the edit). Its
// selection is either the whole text or empty, the caret standing at its end.
constexpr UINT EM_GETSEL = 0x00B0; // wParam DWORD* start, lParam DWORD* end (either may be 0)
                                   // -> start in the low word, end in the high word
constexpr UINT EM_SETSEL = 0x00B1; // wParam start, lParam end: 0 and -1 (or the length) select the
                                   // whole text; else the caret goes to end; start -1 keeps the
                                   // caret and selects nothing
constexpr WORD EN_CHANGE = 0x0300;

// List styles (the low bits of the window style).
constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
constexpr DWORD LVS_EDITLABELS = 0x0200;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;

// Messages. Row and column indexes are zero-based; a read copies at most cchTextMax - 1 bytes and
// a terminator; a row or column that does not exist answers 0 (or -1 where an index is answered).
constexpr UINT LVM_FIRST = 0x1000;
constexpr UINT LVM_GETITEMCOUNT = 0x1004;     // -> number of rows
constexpr UINT LVM_GETITEMA = 0x1005;         // lParam LVITEMA* (iItem, iSubItem, mask) -> TRUE/FALSE
constexpr UINT LVM_SETITEMA = 0x1006;         // lParam LVITEMA* -> TRUE/FALSE
constexpr UINT LVM_INSERTITEMA = 0x1007;      // lParam LVITEMA* (iSubItem 0) -> new row index or -1
constexpr UINT LVM_DELETEITEM = 0x1008;       // wParam row -> TRUE/FALSE
constexpr UINT LVM_DELETEALLITEMS = 0x1009;   // -> TRUE
constexpr UINT LVM_GETNEXTITEM = 0x100C;      // wParam start row (-1: from the top), lParam LVNI_ -> row or -1
constexpr UINT LVM_GETITEMRECT = 0x100E;      // wParam row, lParam RECT* -> TRUE/FALSE (the row's
                                              // bounds in client coordinates, scrolled rows included)
constexpr UINT LVM_ENSUREVISIBLE = 0x1013;    // wParam row -> TRUE/FALSE
constexpr UINT LVM_REDRAWITEMS = 0x1015;      // wParam first row, lParam last row -> TRUE
constexpr UINT LVM_EDITLABELA = 0x1017;       // wParam row, -1 cancels an edit -> the edit window or 0
constexpr UINT LVM_GETEDITCONTROL = 0x1018;   // -> the edit window of the label being edited, or 0
constexpr UINT LVM_GETCOLUMNA = 0x1019;       // wParam column, lParam LVCOLUMNA* -> TRUE/FALSE
constexpr UINT LVM_SETCOLUMNA = 0x101A;       // wParam column, lParam LVCOLUMNA* -> TRUE/FALSE
constexpr UINT LVM_INSERTCOLUMNA = 0x101B;    // wParam index, lParam LVCOLUMNA* -> new column index or -1
constexpr UINT LVM_DELETECOLUMN = 0x101C;     // wParam column -> TRUE/FALSE
constexpr UINT LVM_GETCOLUMNWIDTH = 0x101D;   // wParam column -> width or 0
constexpr UINT LVM_SETCOLUMNWIDTH = 0x101E;   // wParam column, lParam width -> TRUE/FALSE
constexpr UINT LVM_GETTOPINDEX = 0x1027;      // -> first visible row
constexpr UINT LVM_GETCOUNTPERPAGE = 0x1028;  // -> rows that fit fully
constexpr UINT LVM_SETITEMSTATE = 0x102B;     // wParam row (-1: all), lParam LVITEMA* (state, stateMask)
constexpr UINT LVM_GETITEMSTATE = 0x102C;     // wParam row, lParam mask -> state bits
constexpr UINT LVM_GETITEMTEXTA = 0x102D;     // wParam row, lParam LVITEMA* (iSubItem) -> bytes copied
constexpr UINT LVM_SETITEMTEXTA = 0x102E;     // wParam row, lParam LVITEMA* (iSubItem, pszText)
constexpr UINT LVM_GETSELECTEDCOUNT = 0x1032; // -> selected rows
constexpr UINT LVM_GETSUBITEMRECT = 0x1038;   // wParam row, lParam RECT* whose top names the column
                                              // -> TRUE/FALSE (the cell in client coordinates, with
                                              // the list's scrolling both ways)

// LVITEMA.mask
constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;

// Row states.
constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;

// LVM_GETNEXTITEM flags.
constexpr UINT LVNI_ALL = 0x0000;
constexpr UINT LVNI_FOCUSED = 0x0001;
constexpr UINT LVNI_SELECTED = 0x0002;

// LVCOLUMNA.mask and .fmt
constexpr UINT LVCF_FMT = 0x0001;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
constexpr UINT LVCF_SUBITEM = 0x0008;
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;

// Notification codes (NMHDR.code of WM_NOTIFY).
constexpr UINT NM_CLICK = static_cast<UINT>(-2);
constexpr UINT NM_DBLCLK = static_cast<UINT>(-3);
constexpr UINT NM_RETURN = static_cast<UINT>(-4);
constexpr UINT NM_RCLICK = static_cast<UINT>(-5);
constexpr UINT NM_SETFOCUS = static_cast<UINT>(-7);
constexpr UINT NM_KILLFOCUS = static_cast<UINT>(-8);
constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101);
constexpr UINT LVN_BEGINLABELEDITA = static_cast<UINT>(-105); // NMLVDISPINFOA; answer TRUE to refuse
constexpr UINT LVN_ENDLABELEDITA = static_cast<UINT>(-106);   // NMLVDISPINFOA; pszText null when cancelled;
                                                              // answer TRUE to take the text as the label
constexpr UINT LVN_KEYDOWN = static_cast<UINT>(-155);         // NMLVKEYDOWN

struct LVCOLUMNA {
  UINT mask;
  int fmt;
  int cx;
  LPSTR pszText;
  int cchTextMax;
  int iSubItem;
};

struct LVITEMA {
  UINT mask;
  int iItem;
  int iSubItem;
  UINT state;
  UINT stateMask;
  LPSTR pszText;
  int cchTextMax;
  int iImage;
  LPARAM lParam;
};

// LVN_ITEMCHANGED.
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};

// LVN_BEGINLABELEDITA and LVN_ENDLABELEDITA: item.iItem is the row, item.iSubItem 0, item.mask
// LVIF_TEXT; item.pszText the label (begin) or the edited text (end, null when cancelled). A label
// edit is a child window of the list (LVM_GETEDITCONTROL) whose keys come through the list, which
// keeps the keyboard focus; it ends with Enter, Escape (cancelled), a click elsewhere, the loss of
// the focus, and (cancelled) the deletion of its row. A program that moves a row by deleting it and
// inserting it again reads the edit's text and selection first and opens the edit again after.
struct NMLVDISPINFOA {
  NMHDR hdr;
  LVITEMA item;
};

struct NMLVKEYDOWN {
  NMHDR hdr;
  WORD wVKey;
  UINT flags;
};
