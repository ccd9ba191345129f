// The message box on a worker thread: a modal dialog that keeps serving sent messages and
// returns IDOK when dismissed, while the window thread goes on serving its own.

#include "TestDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

using testsupport::WindowThread;

namespace {

constexpr UINT WM_ECHO = WM_APP + 1;

LRESULT echoProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ECHO) {
    return lParam + 1;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

struct Dismissal {
  const char* name;
  UINT key; // 0: click the OK button instead
  bool closeRequest;
};

// GoogleTest shows a case by its name, not by its bytes.
void PrintTo(const Dismissal& dismissal, std::ostream* out) { *out << dismissal.name; }

class MessageBoxDismissal : public testing::TestWithParam<Dismissal> {};

TEST_P(MessageBoxDismissal, ReturnsOkWhileBothThreadsKeepServingSends) {
  auto& display = testsupport::display();
  testsupport::registerClass("MessageBoxOwner", echoProcedure, GetSysColorBrush(COLOR_BTNFACE));
  HWND mainWindow = nullptr;
  WindowThread owner([&] {
    mainWindow = CreateWindowExA(0, "MessageBoxOwner", "main", WS_OVERLAPPEDWINDOW, 0, 0, 440, 160, nullptr, nullptr,
                                 nullptr, nullptr);
    ShowWindow(mainWindow, SW_SHOW);
  });

  const std::string text =
      testsupport::cp932(u8"計測できませんでした。Webが見ることができるかどうか確認してください。");
  const std::string caption = testsupport::cp932(u8"Zarnokへの道");
  std::vector<HWND> known = display.surfaces(platform::SurfaceKind::Dialog);
  std::atomic<int> answer{-1};
  std::thread worker([&] { answer = MessageBoxA(mainWindow, text.c_str(), caption.c_str(), MB_ICONHAND); });

  HWND dialog = display.waitForNewSurface(platform::SurfaceKind::Dialog, known, std::chrono::seconds(10));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(display.title(dialog), caption);
  EXPECT_EQ(display.surface(dialog)->setup.owner, mainWindow);
  // The window thread serves sends while the box is up, and so does the worker in its modal loop.
  EXPECT_EQ(SendMessageA(mainWindow, WM_ECHO, 0, 1), 2);
  EXPECT_EQ(SendMessageA(dialog, WM_GETTEXTLENGTH, 0, 0), static_cast<LRESULT>(caption.size()));
  EXPECT_EQ(answer.load(), -1);
  // The box is modal for the main window: a close request or Alt+F4 there changes nothing.
  EXPECT_FALSE(IsWindowEnabled(mainWindow));
  display.requestClose(mainWindow);
  display.pressKey(mainWindow, VK_F4, true);
  EXPECT_FALSE(display.waitUntil([&](const platform::HeadlessDisplay& d) { return !d.isVisible(mainWindow); },
                                 std::chrono::milliseconds(200)));
  // The error icon: a red disc left of the text.
  EXPECT_TRUE(
      display.waitUntil([&](const platform::HeadlessDisplay& d) { return d.pixel(dialog, 28, 16) == 0xDC0000u; },
                        std::chrono::seconds(10)));

  const Dismissal& dismissal = GetParam();
  if (dismissal.closeRequest) {
    display.requestClose(dialog);
  } else if (dismissal.key != 0) {
    display.pressKey(dialog, dismissal.key);
  } else {
    platform::HeadlessSurface surface = *display.surface(dialog);
    display.click(dialog, surface.width / 2, surface.height - 12 - 12);
  }
  worker.join();
  EXPECT_EQ(answer.load(), IDOK);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_TRUE(IsWindow(mainWindow));
  EXPECT_TRUE(IsWindowEnabled(mainWindow));
  PostMessageA(mainWindow, WM_CLOSE, 0, 0);
  PostThreadMessageA(owner.threadId(), WM_QUIT, 0, 0);
  owner.join();
}

INSTANTIATE_TEST_SUITE_P(Ways, MessageBoxDismissal,
                         testing::Values(Dismissal{"Enter", VK_RETURN, false}, Dismissal{"Space", VK_SPACE, false},
                                         Dismissal{"Escape", VK_ESCAPE, false}, Dismissal{"ClickOk", 0, false},
                                         Dismissal{"CloseRequest", 0, true}),
                         [](const testing::TestParamInfo<Dismissal>& info) { return std::string(info.param.name); });

} // namespace
