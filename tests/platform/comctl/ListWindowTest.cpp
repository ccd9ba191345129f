// The list window on the headless display: messages from another thread, redrawing, label
// edits with their notifications, keyboard and wheel scrolling, and a picture of the window.

#include "platform/api/Comctl.h"
#include "platform/api/Gdi.h"
#include "platform/api/Kernel.h"
#include "platform/api/User.h"
#include "platform/display/headless/HeadlessDisplay.h"
#include "tests/platform/comctl/PngFile.h"
#include "tests/platform/comctl/SiteRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int WIDTH = 440;
constexpr int HEIGHT = 160;

// What the parent heard from the list. The parent answers the end of a label edit the way the
// toolkit's list view does: it writes an accepted text back with LVM_SETITEMA. It keeps the row
// being edited, as the program does, so that a row move can take the edit along.
struct Heard {
  std::vector<UINT> codes;
  bool editEnded = false;
  std::optional<std::string> editedText;
  int contextMenus = 0;
  int editedRow = -1;
  int endedRow = -1;
  // While a row move takes its edit along, the edit cancelled by its row's deletion is the
  // move's own, not an end the user made.
  bool moving = false;
};
Heard* heard = nullptr;

LRESULT parentProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && heard) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    heard->codes.push_back(header->code);
    if (header->code == LVN_BEGINLABELEDITA) {
      heard->editedRow = reinterpret_cast<NMLVDISPINFOA*>(lParam)->item.iItem;
    }
    if (header->code == LVN_ENDLABELEDITA) {
      auto* info = reinterpret_cast<NMLVDISPINFOA*>(lParam);
      heard->editedRow = -1;
      heard->endedRow = info->item.iItem;
      if (heard->moving) {
        return 0;
      }
      heard->editEnded = true;
      if (info->item.pszText) {
        heard->editedText = info->item.pszText;
        info->item.mask = LVIF_TEXT;
        SendMessageA(header->hwndFrom, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&info->item));
      } else {
        heard->editedText.reset();
      }
    }
    return 0;
  }
  if (message == WM_CONTEXTMENU && heard) {
    ++heard->contextMenus;
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

class ListWindow : public ::testing::Test {
protected:
  void SetUp() override {
    PlatformChooseDisplay(TRUE);
    InitCommonControls();
    InitCommonControls(); // a second call changes nothing
    WNDCLASSA parentClass{};
    parentClass.lpfnWndProc = parentProcedure;
    parentClass.hInstance = GetModuleHandleA(nullptr);
    parentClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    parentClass.lpszClassName = "comctl-test-parent";
    RegisterClassA(&parentClass);
    heard = &m_heard;
    m_parent = CreateWindowExA(0, "comctl-test-parent", "list test", WS_OVERLAPPED, 0, 0, WIDTH, HEIGHT, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(m_parent, nullptr);
    RECT client{};
    GetClientRect(m_parent, &client);
    m_list =
        CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_EDITLABELS, 0, 0, client.right,
                        client.bottom, m_parent, reinterpret_cast<HMENU>(7), GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(m_list, nullptr);
    SendMessageA(m_list, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
    ShowWindow(m_parent, SW_SHOW);
    pump();
  }

  void TearDown() override {
    DestroyWindow(m_parent);
    pump();
    heard = nullptr;
  }

  void pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageA(&message);
    }
    UpdateWindow(m_parent);
    UpdateWindow(m_list);
  }

  void fill(int rows) {
    for (int column = 0; column < 4; ++column) {
      LVCOLUMNA heading = site_rows::heading(column);
      ASSERT_EQ(SendMessageA(m_list, LVM_INSERTCOLUMNA, column, reinterpret_cast<LPARAM>(&heading)), column);
    }
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < 4; ++column) {
        std::string const text = site_rows::cell(row, column);
        LVITEMA item = site_rows::item(row, column, text);
        SendMessageA(m_list, column == 0 ? LVM_INSERTITEMA : LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
      }
    }
    pump();
  }

  std::optional<std::string> text(int row, int column) {
    char buffer[256];
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    item.pszText = buffer;
    item.cchTextMax = sizeof buffer;
    if (!SendMessageA(m_list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) {
      return std::nullopt;
    }
    return std::string(buffer);
  }

  RECT rowRect(int row) {
    RECT rect{};
    EXPECT_TRUE(SendMessageA(m_list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rect)));
    return rect;
  }

  COLORREF pixel(int x, int y) {
    HDC context = GetDC(m_list);
    COLORREF const colour = GetPixel(context, x, y);
    ReleaseDC(m_list, context);
    return colour;
  }

  void key(UINT code) { SendMessageA(m_list, WM_KEYDOWN, code, 0); }
  void type(const std::string& bytes) {
    for (char byte : bytes) {
      SendMessageA(m_list, WM_CHAR, static_cast<unsigned char>(byte), 0);
    }
  }
  void click(int x, int y) {
    LPARAM const point = MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y));
    SendMessageA(m_list, WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageA(m_list, WM_LBUTTONUP, 0, point);
  }
  bool heardCode(UINT code) const {
    return std::find(m_heard.codes.begin(), m_heard.codes.end(), code) != m_heard.codes.end();
  }
  int focusedRow() {
    return static_cast<int>(SendMessageA(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
  }
  int top() { return static_cast<int>(SendMessageA(m_list, LVM_GETTOPINDEX, 0, 0)); }
  RECT cellRect(int row, int column) {
    RECT rect{};
    rect.top = column;
    EXPECT_TRUE(SendMessageA(m_list, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&rect)));
    return rect;
  }
  void select(int row) {
    LVITEMA state{};
    state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(m_list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
  }
  void setLabel(int row, const std::string& label) {
    LVITEMA item = site_rows::item(row, 0, label);
    SendMessageA(m_list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }
  // A row moved the way the measurement pass moves one: its state, and the text and selection of
  // its label edit when it is being edited, are read; it is taken out (which cancels the edit) and
  // put in again at its rank with its texts and state, and the edit is opened again as it was.
  void moveRow(int from, int to) {
    std::vector<std::string> texts;
    for (int column = 0; column < 4; ++column) {
      texts.push_back(text(from, column).value_or(""));
    }
    LVITEMA item = site_rows::item(to, 0, texts[0]);
    item.mask |= LVIF_STATE;
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = static_cast<UINT>(SendMessageA(m_list, LVM_GETITEMSTATE, from, item.stateMask));
    HWND edit =
        m_heard.editedRow == from ? reinterpret_cast<HWND>(SendMessageA(m_list, LVM_GETEDITCONTROL, 0, 0)) : nullptr;
    char edited[256] = "";
    DWORD start = 0;
    DWORD end = 0;
    if (edit) {
      GetWindowTextA(edit, edited, sizeof edited);
      SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    }
    m_heard.moving = edit != nullptr;
    SendMessageA(m_list, LVM_DELETEITEM, from, 0);
    const int row = static_cast<int>(SendMessageA(m_list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    for (int column = 1; column < 4; ++column) {
      LVITEMA cell = site_rows::item(row, column, texts[column]);
      SendMessageA(m_list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&cell));
    }
    if (edit) {
      HWND reopened = reinterpret_cast<HWND>(SendMessageA(m_list, LVM_EDITLABELA, row, 0));
      ASSERT_NE(reopened, nullptr);
      SetWindowTextA(reopened, edited);
      SendMessageA(reopened, EM_SETSEL, start, end);
    } else if (m_heard.editedRow >= 0) {
      // The rows between the two places shift by one, the edited one among them.
      m_heard.editedRow -= m_heard.editedRow > from ? 1 : 0;
      m_heard.editedRow += m_heard.editedRow >= row ? 1 : 0;
    }
    m_heard.moving = false;
  }
  // The columns of the edit box's caret: a line of text colour from 2 pixels below the box's
  // inside top to 2 above its bottom, which no glyph of 'x' draws.
  std::vector<int> caretColumns(int row) {
    RECT const box = rowRect(row);
    std::vector<int> found;
    for (int x = 0; x < box.right; ++x) {
      bool line = true;
      for (int y = box.top + 3; y < box.bottom - 3 && line; ++y) {
        line = pixel(x, y) == RGB(0, 0, 0);
      }
      // The box's own frame is black from top to bottom too; the caret has white beside it.
      if (line && pixel(x, box.top + 1) != RGB(0, 0, 0)) {
        found.push_back(x);
      }
    }
    return found;
  }
  int textWidth(const std::string& bytes) {
    HDC context = CreateCompatibleDC(nullptr);
    SelectObject(context, GetStockObject(DEFAULT_GUI_FONT));
    SIZE extent{};
    GetTextExtentPoint32A(context, bytes.data(), static_cast<int>(bytes.size()), &extent);
    DeleteDC(context);
    return extent.cx;
  }

  Heard m_heard;
  HWND m_parent = nullptr;
  HWND m_list = nullptr;
};

TEST_F(ListWindow, ServesTheListMessagesSentFromAnotherThread) {
  HWND list = m_list;
  HWND parent = m_parent;
  std::thread worker([list, parent] {
    for (int column = 0; column < 4; ++column) {
      LVCOLUMNA heading = site_rows::heading(column);
      EXPECT_EQ(SendMessageA(list, LVM_INSERTCOLUMNA, column, reinterpret_cast<LPARAM>(&heading)), column);
    }
    std::string const name = site_rows::JAPAN_SITE;
    LVITEMA item = site_rows::item(0, 0, name);
    EXPECT_EQ(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)), 0);
    std::string const longText(300, 'x');
    item = site_rows::item(0, 3, longText);
    EXPECT_TRUE(SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    item = site_rows::item(0, 4, "no such column");
    EXPECT_FALSE(SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 1);

    char buffer[256];
    LVITEMA read{};
    read.mask = LVIF_TEXT;
    read.pszText = buffer;
    read.cchTextMax = sizeof buffer;
    EXPECT_TRUE(SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&read)));
    EXPECT_EQ(std::string(buffer), name);
    read.iSubItem = 3;
    EXPECT_TRUE(SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&read)));
    EXPECT_EQ(std::string(buffer), std::string(255, 'x'));
    read.iItem = 1; // the first row past the last
    EXPECT_FALSE(SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&read)));

    LVCOLUMNA column{};
    column.mask = LVCF_TEXT;
    column.pszText = buffer;
    column.cchTextMax = sizeof buffer;
    EXPECT_TRUE(SendMessageA(list, LVM_GETCOLUMNA, 2, reinterpret_cast<LPARAM>(&column)));
    EXPECT_STREQ(column.pszText, site_rows::HEADINGS[2]);
    EXPECT_FALSE(SendMessageA(list, LVM_GETCOLUMNA, 4, reinterpret_cast<LPARAM>(&column)));
    PostMessageA(parent, WM_APP, 0, 0);
  });
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0 && message.message != WM_APP) {
    DispatchMessageA(&message);
  }
  worker.join();
}

TEST_F(ListWindow, RedrawsTheRowsItIsAskedTo) {
  fill(3);
  RECT const row0 = rowRect(0);
  RECT const row1 = rowRect(1);
  // Spoil the picture of both rows, as stale pixels would.
  HDC context = GetDC(m_list);
  RECT spoiled{0, row0.top, WIDTH, row1.bottom};
  FillRect(context, &spoiled, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(m_list, context);
  ASSERT_EQ(pixel(2, row0.top + 1), RGB(0, 0, 0));

  EXPECT_TRUE(SendMessageA(m_list, LVM_REDRAWITEMS, 0, 0));
  pump();
  EXPECT_EQ(pixel(2, row0.top + 1), RGB(255, 255, 255));
  EXPECT_EQ(pixel(2, row1.top + 1), RGB(0, 0, 0)); // not asked for

  // The toolkit asks for rows 0 to the row count after a resize.
  SendMessageA(m_list, LVM_REDRAWITEMS, 0, SendMessageA(m_list, LVM_GETITEMCOUNT, 0, 0));
  pump();
  EXPECT_EQ(pixel(2, row1.top + 1), RGB(255, 255, 255));
}

TEST_F(ListWindow, ALabelEditConfirmedWithEnterChangesTheLabel) {
  fill(3);
  SetFocus(m_list);
  LVITEMA state{};
  state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(m_list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
  key(VK_F2);
  EXPECT_TRUE(heardCode(LVN_BEGINLABELEDITA));
  std::string const tokyo2 = std::string(site_rows::TOKYO) + "2";
  type(tokyo2);
  pump();
  key(VK_RETURN);
  ASSERT_TRUE(m_heard.editEnded);
  EXPECT_EQ(m_heard.editedText, tokyo2);
  EXPECT_EQ(text(0, 0), tokyo2);
  EXPECT_EQ(text(0, 1), site_rows::cell(0, 1));
}

TEST_F(ListWindow, ALabelEditCancelledWithEscapeLeavesTheLabel) {
  fill(3);
  std::string const before = *text(0, 0);
  // Two clicks on the label: the first selects the row, the second opens the edit.
  RECT const row0 = rowRect(0);
  click(10, (row0.top + row0.bottom) / 2);
  EXPECT_FALSE(heardCode(LVN_BEGINLABELEDITA));
  EXPECT_TRUE(heardCode(LVN_ITEMCHANGED));
  click(10, (row0.top + row0.bottom) / 2);
  EXPECT_TRUE(heardCode(LVN_BEGINLABELEDITA));
  type("something else");
  key(VK_ESCAPE);
  ASSERT_TRUE(m_heard.editEnded);
  EXPECT_EQ(m_heard.editedText, std::nullopt);
  EXPECT_EQ(text(0, 0), before);
}

TEST_F(ListWindow, KeysAndTheWheelMoveTheSelectionAndScroll) {
  fill(30);
  SetFocus(m_list);
  const int page = static_cast<int>(SendMessageA(m_list, LVM_GETCOUNTPERPAGE, 0, 0));
  ASSERT_GT(page, 2);
  ASSERT_LT(page, 15);
  for (int i = 0; i < 15; ++i) {
    key(VK_DOWN);
  }
  EXPECT_EQ(focusedRow(), 14); // the first Down selects row 0
  const int top = static_cast<int>(SendMessageA(m_list, LVM_GETTOPINDEX, 0, 0));
  EXPECT_LE(top, 14);
  EXPECT_GT(top + page, 14);
  EXPECT_EQ(SendMessageA(m_list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  key(VK_END);
  EXPECT_EQ(focusedRow(), 29);
  EXPECT_EQ(SendMessageA(m_list, LVM_GETTOPINDEX, 0, 0), 30 - page);
  SendMessageA(m_list, WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELONG(0, 120)), 0);
  EXPECT_EQ(SendMessageA(m_list, LVM_GETTOPINDEX, 0, 0), 30 - page - 3);
  key(VK_HOME);
  EXPECT_EQ(focusedRow(), 0);
  EXPECT_EQ(SendMessageA(m_list, LVM_GETTOPINDEX, 0, 0), 0);
}

TEST_F(ListWindow, TheScrollBarScrollsByRowPageAndThumb) {
  fill(30);
  RECT client{};
  GetClientRect(m_list, &client);
  const int barX = client.right - 8;
  const int page = static_cast<int>(SendMessageA(m_list, LVM_GETCOUNTPERPAGE, 0, 0));
  auto top = [this] { return static_cast<int>(SendMessageA(m_list, LVM_GETTOPINDEX, 0, 0)); };
  click(barX, client.bottom - 4); // the down button
  EXPECT_EQ(top(), 1);
  click(barX, client.bottom - 20); // the track below the thumb
  EXPECT_EQ(top(), 1 + page);
  click(barX, 4); // the up button
  EXPECT_EQ(top(), page);
  // Back at the top the thumb starts right below the up button; dragged to the bottom, it shows
  // the last page.
  SendMessageA(m_list, WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELONG(0, 120 * 20)), 0);
  ASSERT_EQ(top(), 0);
  SendMessageA(m_list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(static_cast<WORD>(barX), 18));
  SendMessageA(m_list, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(static_cast<WORD>(barX), static_cast<WORD>(client.bottom)));
  SendMessageA(m_list, WM_LBUTTONUP, 0, MAKELONG(static_cast<WORD>(barX), static_cast<WORD>(client.bottom)));
  EXPECT_EQ(top(), 30 - page);
  SendMessageA(m_list, WM_MOUSEMOVE, 0, MAKELONG(static_cast<WORD>(barX), 18)); // released: no drag
  EXPECT_EQ(top(), 30 - page);
  // On the last page the thumb sits at the bottom of the track.
  pump();
  EXPECT_EQ(pixel(barX, 20), RGB(240, 240, 240));
  EXPECT_EQ(pixel(barX, client.bottom - 20), RGB(192, 192, 192));
}

TEST_F(ListWindow, AHeldScrollArrowRepeatsUntilReleased) {
  fill(60);
  RECT client{};
  GetClientRect(m_list, &client);
  LPARAM const downArrow = MAKELONG(static_cast<WORD>(client.right - 8), static_cast<WORD>(client.bottom - 4));
  constexpr UINT_PTR GUARD = 9;
  constexpr UINT_PTR AFTER = 10;
  // Runs the thread's messages until the condition holds or a timer of the parent comes.
  auto runUntil = [&](UINT_PTR timer, const std::function<bool()>& done) {
    MSG message;
    while (!done() && GetMessageA(&message, nullptr, 0, 0) > 0) {
      if (message.message == WM_TIMER && message.hwnd == m_parent && message.wParam == timer) {
        return;
      }
      DispatchMessageA(&message);
    }
  };
  SetTimer(m_parent, GUARD, 5000, nullptr); // ends the wait of a test that failed
  SendMessageA(m_list, WM_LBUTTONDOWN, MK_LBUTTON, downArrow);
  EXPECT_EQ(top(), 1);
  runUntil(GUARD, [&] { return top() >= 6; });
  EXPECT_EQ(top(), 6) << "holding the arrow did not repeat";
  SendMessageA(m_list, WM_LBUTTONUP, 0, downArrow);
  KillTimer(m_parent, GUARD);
  // Released, it stops: by a timer of the parent well after the repeat rate, nothing moved.
  SetTimer(m_parent, AFTER, 300, nullptr);
  runUntil(AFTER, [] { return false; });
  KillTimer(m_parent, AFTER);
  EXPECT_EQ(top(), 6);
}

TEST_F(ListWindow, DraggingAColumnsEdgeInTheHeaderResizesIt) {
  fill(3);
  SendMessageA(m_list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(99, 5));
  SendMessageA(m_list, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(150, 5));
  SendMessageA(m_list, WM_LBUTTONUP, 0, MAKELONG(150, 5));
  EXPECT_EQ(SendMessageA(m_list, LVM_GETCOLUMNWIDTH, 0, 0), 150);
  EXPECT_EQ(SendMessageA(m_list, LVM_GETCOLUMNWIDTH, 1, 0), 100);
  SendMessageA(m_list, WM_MOUSEMOVE, 0, MAKELONG(60, 5)); // released: no more resizing
  EXPECT_EQ(SendMessageA(m_list, LVM_GETCOLUMNWIDTH, 0, 0), 150);
  // A press in the middle of a heading changes nothing.
  SendMessageA(m_list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(200, 5));
  SendMessageA(m_list, WM_MOUSEMOVE, MK_LBUTTON, MAKELONG(20, 5));
  SendMessageA(m_list, WM_LBUTTONUP, 0, MAKELONG(20, 5));
  EXPECT_EQ(SendMessageA(m_list, LVM_GETCOLUMNWIDTH, 0, 0), 150);
  EXPECT_EQ(SendMessageA(m_list, LVM_GETCOLUMNWIDTH, 1, 0), 100);
}

TEST_F(ListWindow, ColumnsWiderThanTheListScrollSideways) {
  fill(3);
  RECT client{};
  GetClientRect(m_list, &client);
  // Four columns of 100 fit; widening one puts the last past the right edge and brings the bar.
  ASSERT_EQ(pixel(5, client.bottom - 3), RGB(255, 255, 255));
  SendMessageA(m_list, LVM_SETCOLUMNWIDTH, 1, 300);
  pump();
  EXPECT_EQ(pixel(client.right / 2, client.bottom - 3), RGB(192, 192, 192)) << "no horizontal thumb";
  const int hidden = cellRect(0, 3).left;
  ASSERT_EQ(hidden, 500);
  const int widest = 600 - client.right; // the scroll range: no bar on the right with 3 rows

  struct Case {
    const char* what;
    std::function<void()> scroll;
  };
  const Case cases[] = {
      {"Right key", [&] { key(VK_RIGHT); }},
      {"Shift and the wheel",
       [&] { SendMessageA(m_list, WM_MOUSEWHEEL, MAKELONG(MK_SHIFT, static_cast<WORD>(-120)), 0); }},
      {"the right arrow", [&] { click(client.right - 4, client.bottom - 4); }},
      {"the track right of the thumb", [&] { click(client.right - 20, client.bottom - 4); }},
  };
  for (const Case& scroll : cases) {
    SendMessageA(m_list, WM_MOUSEWHEEL, MAKELONG(MK_SHIFT, 120 * 40), 0); // back to the left edge
    ASSERT_EQ(cellRect(0, 3).left, hidden);
    scroll.scroll();
    const int moved = hidden - cellRect(0, 3).left;
    EXPECT_GT(moved, 0) << scroll.what;
    EXPECT_LE(moved, widest) << scroll.what;
    // The header moves with the rows: column 0's divider line left the heading strip at x = 99.
    pump();
    EXPECT_EQ(cellRect(0, 0).left, -moved) << scroll.what;
  }
  // All the way right the last column ends at the right edge, its heading in view.
  for (int i = 0; i < 50; ++i) {
    key(VK_RIGHT);
  }
  EXPECT_EQ(cellRect(0, 3).right, client.right);
  pump();
  int ink = 0;
  for (int y = 2; y < rowRect(0).top - 2; ++y) {
    for (int x = client.right - 95; x < client.right - 5; ++x) {
      ink += pixel(x, y) != RGB(240, 240, 240);
    }
  }
  EXPECT_GT(ink, 20) << "the last heading is not drawn where the column now lies";
  EXPECT_EQ(pixel(client.right - 100 - 1, 6), RGB(160, 160, 160)) << "no divider at the last column's left edge";
}

TEST_F(ListWindow, AMovedRowKeepsItsSelectionFocusAndEditAndTheViewStays) {
  fill(30);
  SetFocus(m_list);
  select(20);
  SendMessageA(m_list, WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELONG(0, static_cast<WORD>(-120 * 4))), 0);
  ASSERT_EQ(top(), 12);
  std::string const label = *text(20, 0);

  moveRow(20, 2); // from inside the view to above it
  EXPECT_EQ(text(2, 0), label);
  EXPECT_EQ(SendMessageA(m_list, LVM_GETITEMSTATE, 2, LVIS_SELECTED | LVIS_FOCUSED), LVIS_SELECTED | LVIS_FOCUSED);
  EXPECT_EQ(SendMessageA(m_list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  EXPECT_EQ(top(), 13) << "the rows in view moved";
  // A row moved past the selected one leaves it selected at its new index.
  moveRow(25, 0);
  EXPECT_EQ(text(3, 0), label);
  EXPECT_EQ(focusedRow(), 3);

  // An edit goes with its row, and what was typed before the move is kept.
  key(VK_F2);
  ASSERT_TRUE(heardCode(LVN_BEGINLABELEDITA));
  type("ab");
  moveRow(3, 1);
  moveRow(7, 0); // and one moved above it
  EXPECT_FALSE(m_heard.editEnded);
  type("c");
  key(VK_RETURN);
  ASSERT_TRUE(m_heard.editEnded);
  EXPECT_EQ(m_heard.editedText, "abc");
  EXPECT_EQ(text(2, 0), "abc");
  EXPECT_EQ(focusedRow(), 2);

  // A row deleted for good takes its selection with it: the next insertion of another label is new.
  SendMessageA(m_list, LVM_DELETEITEM, 2, 0);
  std::string const fresh = "new";
  LVITEMA item = site_rows::item(0, 0, fresh);
  SendMessageA(m_list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(SendMessageA(m_list, LVM_GETSELECTEDCOUNT, 0, 0), 0);
}

TEST_F(ListWindow, DeletingTheEditedRowCancelsItsEditAndNoInsertionBringsItBack) {
  fill(5);
  SetFocus(m_list);
  select(2);
  key(VK_F2);
  HWND edit = reinterpret_cast<HWND>(SendMessageA(m_list, LVM_GETEDITCONTROL, 0, 0));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(GetParent(edit), m_list);
  type("abc");
  std::string const label = *text(2, 0);
  // A row deleted above the edited one moves the edit up with its row.
  SendMessageA(m_list, LVM_DELETEITEM, 0, 0);
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessageA(m_list, LVM_GETEDITCONTROL, 0, 0)), edit);
  EXPECT_FALSE(m_heard.editEnded);
  pump();
  const int frameLeft = cellRect(1, 0).left + 2;
  ASSERT_EQ(pixel(frameLeft, rowRect(1).top + 3), RGB(0, 0, 0)) << "no edit box over row 1";

  SendMessageA(m_list, LVM_DELETEITEM, 1, 0);
  ASSERT_TRUE(m_heard.editEnded);
  EXPECT_EQ(m_heard.editedText, std::nullopt) << "the edit of a deleted row is cancelled";
  EXPECT_EQ(m_heard.endedRow, 1);
  EXPECT_FALSE(IsWindow(edit));
  POINT caret{};
  EXPECT_FALSE(GetCaretPos(&caret)) << "the edit kept the thread's caret";
  EXPECT_EQ(SendMessageA(m_list, LVM_GETITEMCOUNT, 0, 0), 3);
  pump();
  EXPECT_NE(pixel(frameLeft, rowRect(1).top + 3), RGB(0, 0, 0)) << "the edit box is still drawn";

  // The same label inserted again is a new row: no edit, no selection.
  LVITEMA item = site_rows::item(1, 0, label);
  ASSERT_EQ(SendMessageA(m_list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)), 1);
  EXPECT_EQ(SendMessageA(m_list, LVM_GETEDITCONTROL, 0, 0), 0);
  EXPECT_EQ(SendMessageA(m_list, LVM_GETITEMSTATE, 1, LVIS_SELECTED | LVIS_FOCUSED), 0);
  EXPECT_EQ(text(1, 0), label);
}

TEST_F(ListWindow, TheLabelEditKeepsItsCaretInViewAndAClickPlacesIt) {
  fill(3);
  SendMessageA(m_list, LVM_SETCOLUMNWIDTH, 0, 60);
  SetFocus(m_list);
  select(0);
  key(VK_F2);
  std::string const typed(120, 'x');
  type(typed);
  pump();
  // The box has grown to the list's width, the text scrolled in it so that the caret shows.
  RECT client{};
  GetClientRect(m_list, &client);
  RECT const row = rowRect(0);
  EXPECT_EQ(pixel(client.right - 1, (row.top + row.bottom) / 2), RGB(0, 0, 0)) << "the box does not reach the edge";
  std::vector<int> caret = caretColumns(0);
  ASSERT_EQ(caret.size(), 1u) << "no caret in view after typing past the box";
  EXPECT_GT(caret[0], client.right - 12);
  // The input method is told of the caret: the left end of its baseline, in the window.
  platform::HeadlessDisplay& display = platform::useHeadlessDisplay(platform::HeadlessOptions{});
  EXPECT_EQ(display.inputSpot(m_parent).x, caret[0]);
  EXPECT_GT(display.inputSpot(m_parent).y, row.top + 2);
  EXPECT_LE(display.inputSpot(m_parent).y, row.bottom);
  key(VK_HOME);
  pump();
  caret = caretColumns(0);
  ASSERT_EQ(caret.size(), 1u) << "no caret in view after Home";
  EXPECT_LT(caret[0], 12);
  EXPECT_EQ(display.inputSpot(m_parent).x, caret[0]);
  key(VK_ESCAPE);
  ASSERT_TRUE(m_heard.editEnded);
  m_heard.editEnded = false;

  // A click inside the box puts the caret between the characters under it and keeps the text.
  setLabel(1, "xxxxxxxxxx");
  select(1);
  key(VK_F2);
  RECT const box = cellRect(1, 0);
  const int textLeft = box.left + 2 + 1 + 3;
  click(textLeft + textWidth("xxxx") + 1, (box.top + box.bottom) / 2);
  EXPECT_FALSE(m_heard.editEnded) << "the click ended the edit";
  type("Y");
  key(VK_RETURN);
  EXPECT_EQ(m_heard.editedText, "xxxxYxxxxxx");
}

TEST_F(ListWindow, ThePointerShowsASidewaysArrowOverAColumnsEdge) {
  fill(3);
  platform::HeadlessDisplay& display = platform::useHeadlessDisplay(platform::HeadlessOptions{});
  auto pointer = [&] { return display.pointer(m_parent); };
  struct Case {
    int x;
    int y;
    platform::PointerShape shape;
  };
  RECT const row0 = rowRect(0);
  const Case cases[] = {
      {99, 5, platform::PointerShape::ResizeLeftRight},                  // column 0's edge in the header
      {50, 5, platform::PointerShape::Arrow},                            // the middle of a heading
      {201, 5, platform::PointerShape::ResizeLeftRight},                 // just past column 1's edge
      {99, (row0.top + row0.bottom) / 2, platform::PointerShape::Arrow}, // the same x in a row
  };
  for (const Case& place : cases) {
    display.moveMouse(m_parent, place.x, place.y);
    pump();
    EXPECT_EQ(pointer(), place.shape) << place.x << "," << place.y;
  }
}

TEST_F(ListWindow, AContextMenuRequestGoesToTheParent) {
  SendMessageA(m_list, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_list), MAKELONG(5, 5));
  EXPECT_EQ(m_heard.contextMenus, 1);
}

TEST_F(ListWindow, PictureOfTheListWithJapaneseHeadings) {
  fill(6);
  LVITEMA state{};
  state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(m_list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
  SetFocus(m_list);
  pump();
  RECT client{};
  GetClientRect(m_list, &client);
  std::vector<std::uint32_t> pixels;
  HDC context = GetDC(m_list);
  for (int y = 0; y < client.bottom; ++y) {
    for (int x = 0; x < client.right; ++x) {
      COLORREF const colour = GetPixel(context, x, y);
      pixels.push_back((GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour));
    }
  }
  ReleaseDC(m_list, context);
  std::filesystem::create_directories(TAMSA_BINARY_DIR "/artefacts");
  EXPECT_TRUE(
      testing_png::writePng(TAMSA_BINARY_DIR "/artefacts/list-window.png", client.right, client.bottom, pixels.data()));
  // Header face at the top, the selection band on row 1, ink in the first heading.
  EXPECT_EQ(pixels[1 * client.right + 2], 0x00F0F0F0u);
  RECT const row1 = rowRect(1);
  EXPECT_EQ(pixels[static_cast<std::size_t>(row1.top + 1) * client.right + 2], 0x000078D7u);
  int ink = 0;
  for (int y = 0; y < row1.top; ++y) {
    for (int x = 0; x < 100; ++x) {
      ink += pixels[static_cast<std::size_t>(y) * client.right + x] != 0x00F0F0F0u &&
             pixels[static_cast<std::size_t>(y) * client.right + x] != 0x00FFFFFFu;
    }
  }
  EXPECT_GT(ink, 30);
}

} // namespace
