// The list window on the headless display: messages from another thread, redrawing, label
// edits with their notifications, keyboard and wheel scrolling, and a picture of the window.

#include "platform/api/Comctl.h"
#include "platform/api/Gdi.h"
#include "platform/api/Kernel.h"
#include "platform/api/User.h"
#include "tests/platform/comctl/PngFile.h"
#include "tests/platform/comctl/SiteRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int WIDTH = 440;
constexpr int HEIGHT = 160;

// What the parent heard from the list. The parent answers the end of a label edit the way the
// toolkit's list view does: it writes an accepted text back with LVM_SETITEMA.
struct Heard {
  std::vector<UINT> codes;
  bool editEnded = false;
  std::optional<std::string> editedText;
  int contextMenus = 0;
};
Heard* heard = nullptr;

LRESULT parentProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY && heard) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    heard->codes.push_back(header->code);
    if (header->code == LVN_ENDLABELEDITA) {
      auto* info = reinterpret_cast<NMLVDISPINFOA*>(lParam);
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
    m_list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_EDITLABELS, 0, 0,
                             client.right, client.bottom, m_parent, reinterpret_cast<HMENU>(7),
                             GetModuleHandleA(nullptr), nullptr);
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
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
      DispatchMessageA(&message);
    UpdateWindow(m_parent);
    UpdateWindow(m_list);
  }

  void fill(int rows) {
    for (int column = 0; column < 4; ++column) {
      LVCOLUMNA heading = site_rows::heading(column);
      ASSERT_EQ(SendMessageA(m_list, LVM_INSERTCOLUMNA, column, reinterpret_cast<LPARAM>(&heading)), column);
    }
    for (int row = 0; row < rows; ++row)
      for (int column = 0; column < 4; ++column) {
        std::string const text = site_rows::cell(row, column);
        LVITEMA item = site_rows::item(row, column, text);
        SendMessageA(m_list, column == 0 ? LVM_INSERTITEMA : LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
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
    if (!SendMessageA(m_list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)))
      return std::nullopt;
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
    for (char byte : bytes)
      SendMessageA(m_list, WM_CHAR, static_cast<unsigned char>(byte), 0);
  }
  void click(int x, int y) {
    LPARAM const point = MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y));
    SendMessageA(m_list, WM_LBUTTONDOWN, MK_LBUTTON, point);
    SendMessageA(m_list, WM_LBUTTONUP, 0, point);
  }
  bool heardCode(UINT code) const {
    return std::find(m_heard.codes.begin(), m_heard.codes.end(), code) != m_heard.codes.end();
  }
  int focusedRow() { return static_cast<int>(SendMessageA(m_list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)); }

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
  while (GetMessageA(&message, nullptr, 0, 0) > 0 && message.message != WM_APP)
    DispatchMessageA(&message);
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
  int const page = static_cast<int>(SendMessageA(m_list, LVM_GETCOUNTPERPAGE, 0, 0));
  ASSERT_GT(page, 2);
  ASSERT_LT(page, 15);
  for (int i = 0; i < 15; ++i)
    key(VK_DOWN);
  EXPECT_EQ(focusedRow(), 14); // the first Down selects row 0
  int const top = static_cast<int>(SendMessageA(m_list, LVM_GETTOPINDEX, 0, 0));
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
  int const barX = client.right - 8;
  int const page = static_cast<int>(SendMessageA(m_list, LVM_GETCOUNTPERPAGE, 0, 0));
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
  for (int y = 0; y < client.bottom; ++y)
    for (int x = 0; x < client.right; ++x) {
      COLORREF const colour = GetPixel(context, x, y);
      pixels.push_back((GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour));
    }
  ReleaseDC(m_list, context);
  std::filesystem::create_directories(TAMSA_BINARY_DIR "/artefacts");
  EXPECT_TRUE(testing_png::writePng(TAMSA_BINARY_DIR "/artefacts/list-window.png", client.right, client.bottom,
                                    pixels.data()));
  // Header face at the top, the selection band on row 1, ink in the first heading.
  EXPECT_EQ(pixels[1 * client.right + 2], 0x00F0F0F0u);
  RECT const row1 = rowRect(1);
  EXPECT_EQ(pixels[static_cast<std::size_t>(row1.top + 1) * client.right + 2], 0x000078D7u);
  int ink = 0;
  for (int y = 0; y < row1.top; ++y)
    for (int x = 0; x < 100; ++x)
      ink += pixels[static_cast<std::size_t>(y) * client.right + x] != 0x00F0F0F0u &&
             pixels[static_cast<std::size_t>(y) * client.right + x] != 0x00FFFFFFu;
  EXPECT_GT(ink, 30);
}

} // namespace
