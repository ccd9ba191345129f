// The system menu: each window's own copy, items inserted at the top, and choosing from the popup
// with keys or the mouse.

#include "TestDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

namespace {

constexpr UINT WM_DONE = WM_APP + 9;

std::vector<WPARAM>* commands = nullptr;

LRESULT menuOwnerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SYSCOMMAND && commands && wParam < 0xF000) {
    commands->push_back(wParam);
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void insertAtTop(HWND window, const char* text, UINT id) {
  MENUITEMINFOA item{};
  item.cbSize = 44;
  item.fMask = MIIM_TYPE | MIIM_ID;
  item.fType = MFT_STRING;
  item.wID = id;
  item.dwTypeData = const_cast<char*>(text);
  item.cch = static_cast<UINT>(std::strlen(text));
  ASSERT_TRUE(InsertMenuItemA(GetSystemMenu(window, FALSE), 0, TRUE, &item));
}

HWND makeMainWindow() {
  testsupport::display();
  testsupport::registerClass("MenuTestWindow", menuOwnerProcedure, GetSysColorBrush(COLOR_BTNFACE));
  HWND window = CreateWindowExA(WS_EX_APPWINDOW, "MenuTestWindow", "",
                                WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0, 0, 440, 160, nullptr,
                                nullptr, nullptr, nullptr);
  insertAtTop(window, testsupport::cp932(u8"クレジット").c_str(), 0);
  insertAtTop(window, testsupport::cp932(u8"結果をクリップボードにコピー").c_str(), 1);
  return window;
}

std::string itemText(HMENU menu, int position) {
  char buffer[128];
  GetMenuStringA(menu, position, buffer, sizeof buffer, MF_BYPOSITION);
  return buffer;
}

TEST(SystemMenu, ItemsInsertedAtTheTopComeBeforeTheStandardOnesInEachWindowsOwnCopy) {
  HWND window = makeMainWindow();
  HMENU menu = GetSystemMenu(window, FALSE);
  ASSERT_EQ(GetMenuItemCount(menu), 9);
  EXPECT_EQ(GetMenuItemID(menu, 0), 1u);
  EXPECT_EQ(itemText(menu, 0), testsupport::cp932(u8"結果をクリップボードにコピー"));
  EXPECT_EQ(GetMenuItemID(menu, 1), 0u);
  EXPECT_EQ(itemText(menu, 1), testsupport::cp932(u8"クレジット"));
  const std::pair<UINT, const char8_t*> standard[] = {
      {SC_RESTORE, u8"元のサイズに戻す(&R)"}, {SC_MOVE, u8"移動(&M)"},       {SC_SIZE, u8"サイズ変更(&S)"},
      {SC_MINIMIZE, u8"最小化(&N)"},          {SC_MAXIMIZE, u8"最大化(&X)"},
  };
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(GetMenuItemID(menu, 2 + i), standard[i].first);
    EXPECT_EQ(itemText(menu, 2 + i), testsupport::cp932(standard[i].second));
  }
  EXPECT_EQ(GetMenuItemID(menu, 8), SC_CLOSE);
  EXPECT_EQ(itemText(menu, 8), testsupport::cp932(u8"閉じる(&C)\tAlt+F4"));

  HWND other =
      CreateWindowExA(0, "MenuTestWindow", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(GetSystemMenu(other, FALSE), menu);
  EXPECT_EQ(GetMenuItemCount(GetSystemMenu(other, FALSE)), 7);

  MENUITEMINFOA wrongSize{};
  wrongSize.cbSize = 12;
  EXPECT_FALSE(InsertMenuItemA(menu, 0, TRUE, &wrongSize));
  EXPECT_EQ(GetMenuItemCount(menu), 9);
  DestroyWindow(other);
  DestroyWindow(window);
}

enum class Opening { AltSpace, ShiftF10, RightClick };

struct Choice {
  const char* name;
  Opening opening;
  std::vector<UINT> keys;         // pressed in the open menu
  std::optional<int> clickedItem; // or the item clicked, by position (negative: above the menu)
  std::optional<WPARAM> command;  // what the window receives
};

// GoogleTest shows a case by its name, not by its bytes.
void PrintTo(const Choice& choice, std::ostream* out) { *out << choice.name; }

class MenuChoice : public testing::TestWithParam<Choice> {};

TEST_P(MenuChoice, ArrivesAsSystemCommandWithTheItemsId) {
  const Choice& choice = GetParam();
  auto& display = testsupport::display();
  HWND window = makeMainWindow();
  ShowWindow(window, SW_SHOW);
  std::vector<WPARAM> received;
  commands = &received;

  std::vector<HWND> known = display.surfaces(platform::SurfaceKind::Menu);
  std::atomic<bool> highlighted{false};
  std::thread user([&] {
    HWND popup = display.waitForNewSurface(platform::SurfaceKind::Menu, known, std::chrono::seconds(10));
    if (popup) {
      // The first item is highlighted when the menu opens.
      highlighted =
          display.waitUntil([&](const platform::HeadlessDisplay& d) { return d.pixel(popup, 4, 6) == 0x0A246Au; },
                            std::chrono::seconds(10));
      for (UINT key : choice.keys) {
        display.pressKey(popup, key);
      }
      if (choice.clickedItem) {
        display.click(popup, 30, 2 + 20 * *choice.clickedItem + 10);
      }
      display.waitUntil([&](const platform::HeadlessDisplay& d) { return !d.isVisible(popup); },
                        std::chrono::seconds(10));
    }
    PostMessageA(window, WM_DONE, 0, 0);
  });
  switch (choice.opening) {
  case Opening::AltSpace:
    display.pressKey(window, VK_SPACE, true);
    break;
  case Opening::ShiftF10:
    display.pressKey(window, VK_F10, false, true);
    break;
  case Opening::RightClick:
    display.click(window, 100, 50, true);
    break;
  }
  MSG message{};
  while (GetMessageA(&message, nullptr, 0, 0) && message.message != WM_DONE) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  user.join();
  // The choice was posted before the menu went away; take what is still queued.
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageA(&message);
  }
  commands = nullptr;
  EXPECT_TRUE(highlighted.load());
  std::vector<WPARAM> expected;
  if (choice.command) {
    expected.push_back(*choice.command);
  }
  EXPECT_EQ(received, expected);
  EXPECT_TRUE(IsWindow(window));
  DestroyWindow(window);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MenuChoice,
    testing::Values(Choice{"AltSpaceEnter", Opening::AltSpace, {VK_RETURN}, std::nullopt, WPARAM{1}},
                    Choice{"ShiftF10DownEnter", Opening::ShiftF10, {VK_DOWN, VK_RETURN}, std::nullopt, WPARAM{0}},
                    Choice{
                        "UpWrapsToCloseThenEscape", Opening::AltSpace, {VK_UP, VK_ESCAPE}, std::nullopt, std::nullopt},
                    Choice{"RightClickThenClickSecond", Opening::RightClick, {}, 1, WPARAM{0}},
                    Choice{"RightClickThenClickFirst", Opening::RightClick, {}, 0, WPARAM{1}},
                    // While a menu holds the pointer, a press elsewhere is reported on the menu,
                    // outside its rectangle.
                    Choice{"PressOutsideDismisses", Opening::AltSpace, {}, -5, std::nullopt}),
    [](const testing::TestParamInfo<Choice>& info) { return std::string(info.param.name); });

TEST(SystemMenu, CloseItemClosesTheWindow) {
  auto& display = testsupport::display();
  HWND window = makeMainWindow();
  ShowWindow(window, SW_SHOW);
  std::vector<HWND> known = display.surfaces(platform::SurfaceKind::Menu);
  std::thread user([&] {
    HWND popup = display.waitForNewSurface(platform::SurfaceKind::Menu, known, std::chrono::seconds(10));
    if (popup) {
      display.pressKey(popup, VK_UP);
      display.pressKey(popup, VK_RETURN);
    }
  });
  display.pressKey(window, VK_SPACE, true);
  MSG message{};
  while (IsWindow(window) && GetMessageA(&message, nullptr, 0, 0)) {
    DispatchMessageA(&message);
  }
  user.join();
  EXPECT_FALSE(IsWindow(window));
}

} // namespace
