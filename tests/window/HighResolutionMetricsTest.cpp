// At Xft.dpi 192 the system menu and the message box grow with their text, as the main window does:
// a menu row holds its line of text with room around it, and the box's button and icon double.
// The font's height is the one the list shows: its header is that height + 8.

#include "tests/support/Eventually.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/MirrorListPage.h"
#include "tests/window/ProgramWindow.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace window_test {
namespace {

using support::eventually;
using support::LoopbackServer;

constexpr unsigned HIGHLIGHT = 0x0A246Au;
constexpr unsigned HIGHLIGHT_TEXT = 0xFFFFFFu;
constexpr unsigned DARK_SHADOW = 0x404040u;
constexpr unsigned ICON_RED = 0xDC0000u;

class HighResolution : public ProgramWindow {
protected:
  void SetUp() override {
    ProgramWindow::SetUp();
    if (IsSkipped() || HasFatalFailure()) {
      return;
    }
    int status = -1;
    m_x->run("sh -c \"echo 'Xft.dpi: 192' | xrdb -nocpp -merge\"", &status);
    ASSERT_EQ(status, 0) << "xrdb failed";
  }
  // The font's height in the main window, from its list's header.
  int fontHeight(const std::string& window) { return headerHeight(picture(window)) - 8; }
  // The first and last row (y) in the column x where the colour is, or {-1, -1}.
  static std::pair<int, int> rowsOf(const Picture& shot, int column, unsigned colour) {
    std::pair<int, int> rows{-1, -1};
    for (int py = 0; py < shot.height; ++py) {
      if (shot.at(column, py) == colour) {
        rows.first = rows.first < 0 ? py : rows.first;
        rows.second = py;
      }
    }
    return rows;
  }
};

TEST_F(HighResolution, TheSystemMenusRowsHoldTheirText) {
  MirrorPage mirror;
  auto program = start(FTP_SETTINGS);
  std::string window = windowAfterThePass();
  ASSERT_FALSE(window.empty()) << "no window, or the pass did not end";
  const int font = fontHeight(window);
  ASSERT_GE(font, 20) << "the list's font did not grow at 192 dpi";
  x("xdotool windowfocus --sync " + window + " key shift+F10");
  std::string menu = waitForMenu();
  ASSERT_FALSE(menu.empty()) << "Shift+F10 opened no menu on its first item";
  screenshot("menu-at-192-dpi.png", menu);
  Picture shot = picture(menu);
  // The first item is highlighted: its row is the highlight's height, at the menu's left side.
  auto [top, bottom] = rowsOf(shot, 6, HIGHLIGHT);
  ASSERT_GE(top, 0) << "no highlighted row";
  const int row = bottom - top + 1;
  EXPECT_GE(row, font + 4) << "a " << row << "-pixel row under a " << font << "-pixel font";
  // Its text, white on the highlight, lies wholly inside the row.
  int inkTop = shot.height;
  int inkBottom = -1;
  for (int py = 0; py < shot.height; ++py) {
    for (int px = 0; px < shot.width; ++px) {
      if (shot.at(px, py) == HIGHLIGHT_TEXT && py >= top - 2 && py <= bottom + 2) {
        inkTop = std::min(inkTop, py);
        inkBottom = std::max(inkBottom, py);
      }
    }
  }
  EXPECT_GT(inkTop, top) << "the highlight cuts the first item's text at its top";
  EXPECT_LT(inkBottom, bottom) << "the highlight cuts the first item's text at its bottom";
  x("xdotool key Escape");
  ASSERT_TRUE(goneClass("zarnok-mirrors-menu"));
  program.reset();
}

TEST_F(HighResolution, TheMessageBoxsButtonAndIconGrowWithTheFont) {
  auto program = start(FTP_SETTINGS);
  std::string window = waitForClass("'^zarnok-mirrors$'");
  ASSERT_FALSE(window.empty());
  std::string dialog = waitForClass("zarnok-mirrors-dialog");
  ASSERT_FALSE(dialog.empty()) << "no message box";
  const int font = fontHeight(window);
  ASSERT_GE(font, 20) << "the list's font did not grow at 192 dpi";
  screenshot("message-box-at-192-dpi.png", dialog);
  Picture shot = picture(dialog);
  // The OK button sits in the middle, outlined in the dark shadow colour.
  auto [buttonTop, buttonBottom] = rowsOf(shot, shot.width / 2, DARK_SHADOW);
  ASSERT_GE(buttonTop, 0) << "no button outline in the middle of the box";
  const int button = buttonBottom - buttonTop + 1;
  EXPECT_GE(button, font + 8) << "a " << button << "-pixel button under a " << font << "-pixel font";
  // The failure's icon, a red disc, is 32 pixels across at 96 dpi.
  int iconTop = shot.height;
  int iconBottom = -1;
  for (int py = 0; py < shot.height; ++py) {
    for (int px = 0; px < shot.width / 2; ++px) {
      if (shot.at(px, py) == ICON_RED) {
        iconTop = std::min(iconTop, py);
        iconBottom = std::max(iconBottom, py);
      }
    }
  }
  EXPECT_GE(iconBottom - iconTop + 1, 60) << "the icon stayed " << (iconBottom - iconTop + 1) << " pixels high";
  // The box holds icon, text and button with margins that grew too.
  EXPECT_GE(shot.height, 2 * 92 - 4) << "the box stayed " << shot.height << " pixels high";
  ASSERT_TRUE(hasTheKeyboard(dialog)) << "the message box did not take the keyboard";
  x("xdotool key Return");
  support::Run run = program->wait(30);
  EXPECT_EQ(run.exitCode, 1) << run.err;
}

} // namespace
} // namespace window_test
