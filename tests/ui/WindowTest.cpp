/*
 * Checks native windows made through Window and Frame: class registration, creation, closing, size
 * limits, layout and drawing. Most tests build a window, send it a message or change it through
 * its object, then ask the system what became of the handle. Sent messages are handled before
 * SendMessageA returns, so results can be read at once; the quit that a closing frame posts has to
 * be taken from the queue. The foreign class is registered in a child process, which keeps it away
 * from the other tests.
 */
#include "ui/Window.h"

#include <gtest/gtest.h>

#include <memory>

#include "HeadlessDisplay.h"
#include "lang/Exception.h"
#include "lang/String.h"
#include "lang/Vector.h"
#include "ui/BorderLayout.h"
#include "ui/Frame.h"
#include "ui/GdiGraphics.h"
#include "ui/Rectangle.h"
#include "platform/api/Gdi.h"
#include "ui/ListView.h"
#include "ui/Toolkit.h"

using tamsa::Frame;

namespace {

class WindowTest : public HeadlessDisplayTest {};

// Counts stop calls, to show that closing the native window reaches the object.
class StopRecordingFrame : public Frame {
public:
  StopRecordingFrame() : Frame("frame") {}
  void stop() override { ++stops; }
  int stops = 0;
};

} // namespace

TEST_F(WindowTest, TwoFramesRegisterTheClassOnce) {
  auto first = std::make_unique<Frame>("first");
  auto second = std::make_unique<Frame>("second");
  EXPECT_STREQ(first->getClassName(), "tamsa-Window");
  // Compares addresses, not text: both frames share one name buffer, and the list entry below
  // holds that same buffer.
  EXPECT_EQ(first->getClassName(), second->getClassName());
  // A last index of 0 means one entry, also when an earlier test in this process has registered
  // the class already.
  ASSERT_EQ(tamsa::registeredClassNames->lastIndex(), 0);
  auto* name = static_cast<tamsa::String*>(tamsa::registeredClassNames->get(0));
  EXPECT_EQ(name->getBytes(), first->getClassName());
  EXPECT_NE(first->getHandle(), second->getHandle());
}

TEST_F(WindowTest, AClassRegisteredBySomeoneElseGivesWindowRegistError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        PlatformChooseDisplay(TRUE);
        WNDCLASSA foreign{};
        foreign.lpfnWndProc = &DefWindowProcA;
        foreign.hInstance = GetModuleHandleA(nullptr);
        foreign.lpszClassName = "tamsa-Window";
        if (RegisterClassA(&foreign) == 0) {
          std::fprintf(stderr, "could not register\n");
          std::_Exit(1);
        }
        try {
          Frame frame("title");
          std::fprintf(stderr, "constructed\n");
        } catch (tamsa::Exception* caught) {
          // The exception is thrown as a pointer, so the handler has to delete it.
          std::unique_ptr<tamsa::Exception> owned(caught);
          // The last index plus one is the number of names; 0 shows that a failed registration
          // leaves no entry behind.
          std::fprintf(stderr, "caught \"%s\" %d, %d names\n", owned->getMessage(), owned->getCode(),
                       tamsa::registeredClassNames->lastIndex() + 1);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "caught \"window regist error\" -1, 0 names");
}

TEST_F(WindowTest, FrameIsCreatedHiddenWithItsTitle) {
  Frame frame("Zarnok");
  ASSERT_TRUE(IsWindow(frame.getHandle()));
  EXPECT_FALSE(IsWindowVisible(frame.getHandle()));
  char title[32] = {};
  GetWindowTextA(frame.getHandle(), title, sizeof title);
  EXPECT_STREQ(title, "Zarnok");
  EXPECT_EQ(GetWindowLongA(frame.getHandle(), GWL_EXSTYLE) & WS_EX_APPWINDOW, static_cast<LONG_PTR>(WS_EX_APPWINDOW));
  // Comparing with the whole mask demands all four style bits; testing for non-zero would pass
  // with one.
  EXPECT_EQ(GetWindowLongA(frame.getHandle(), GWL_STYLE) & 0xF0000, 0xF0000);
}

TEST_F(WindowTest, ClosingAWindowOnlyHidesIt) {
  tamsa::Window window(nullptr, 0, WS_POPUP);
  ShowWindow(window.getHandle(), SW_SHOW);
  // The object keeps a visible state of its own, so both it and the native window are checked
  // after the close.
  window.setVisible(true);
  EXPECT_EQ(SendMessageA(window.getHandle(), WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(IsWindow(window.getHandle()));
  EXPECT_FALSE(IsWindowVisible(window.getHandle()));
  EXPECT_FALSE(window.isVisible());
}

TEST_F(WindowTest, ClosingAFrameDestroysItAndPostsTheQuitWithExitCode) {
  auto frame = std::make_unique<StopRecordingFrame>();
  // Taken before the close, so that the old handle can still be tested afterwards.
  HWND handle = frame->getHandle();
  tamsa::exitCode = 7;
  EXPECT_EQ(SendMessageA(handle, WM_CLOSE, 0, 0), 0);
  // The quit message already carries the 7, so the reset keeps the global clean for later tests
  // without changing what is read below.
  tamsa::exitCode = 0;
  EXPECT_FALSE(IsWindow(handle));
  EXPECT_EQ(frame->stops, 1);
  MSG message{};
  bool quit = false;
  // PeekMessageA does not wait: without a quit the queue runs empty and the test fails instead of
  // hanging.
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      quit = true;
      break;
    }
  }
  ASSERT_TRUE(quit);
  EXPECT_EQ(message.wParam, 7u);
  // The object outlives its native window; deleting it afterwards is harmless.
  frame.reset();
}

TEST_F(WindowTest, MinMaxInfoOfAFrameWithAListViewInTheCenter) {
  Frame frame("limits");
  frame.setLayout(new tamsa::BorderLayout());
  frame.add(new tamsa::ListView(), tamsa::BorderLayout::CENTER);
  // Borders count on both sides; the height has the caption once as well.
  const int frameWidth = 2 * GetSystemMetrics(SM_CXFRAME);
  const int frameHeight = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
  EXPECT_EQ(frame.getFrameWidth(), frameWidth);
  EXPECT_EQ(frame.getFrameHeight(), frameHeight);
  ASSERT_GT(frameHeight, 0);

  MINMAXINFO limits{};
  // Starts off zero, so the zeros checked below must come from the handler.
  limits.ptMaxPosition = POINT{-5, -5};
  EXPECT_EQ(SendMessageA(frame.getHandle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits)), 0);
  const int big = tamsa::Component::MAXIMUM_EXTENT;
  // The list view asks for no minimum of its own, so the smallest window is the bare frame, and
  // the largest adds MAXIMUM_EXTENT to it.
  EXPECT_EQ(limits.ptMinTrackSize.x, frameWidth);
  EXPECT_EQ(limits.ptMinTrackSize.y, frameHeight);
  EXPECT_EQ(limits.ptMaxTrackSize.x, frameWidth + big);
  EXPECT_EQ(limits.ptMaxTrackSize.y, frameHeight + big);
  EXPECT_EQ(limits.ptMaxSize.x, frameWidth + big);
  EXPECT_EQ(limits.ptMaxSize.y, frameHeight + big);
  EXPECT_EQ(limits.ptMaxPosition.x, 0);
  EXPECT_EQ(limits.ptMaxPosition.y, 0);
}

TEST_F(WindowTest, AListViewInTheCenterFillsTheClientArea) {
  Frame frame("fill");
  frame.setLayout(new tamsa::BorderLayout());
  auto* list = new tamsa::ListView();
  frame.add(list, tamsa::BorderLayout::CENTER);
  EXPECT_TRUE(list->isVisible());
  EXPECT_NE(GetWindowLongA(list->getHandle(), GWL_STYLE) & WS_VISIBLE, 0);
  EXPECT_EQ(GetParent(list->getHandle()), frame.getHandle());
  frame.setSize(440, 160);
  RECT client{};
  GetClientRect(frame.getHandle(), &client);
  RECT listRect{};
  GetWindowRect(list->getHandle(), &listRect);
  POINT origin{0, 0};
  // GetWindowRect gives screen coordinates; the client area's origin in the same coordinates turns
  // them into offsets within the frame.
  ClientToScreen(frame.getHandle(), &origin);
  EXPECT_EQ(listRect.left - origin.x, 0);
  EXPECT_EQ(listRect.top - origin.y, 0);
  EXPECT_EQ(listRect.right - listRect.left, client.right);
  EXPECT_EQ(listRect.bottom - listRect.top, client.bottom);
  // Keeps two empty rectangles from passing as a match.
  EXPECT_GT(client.right, 0);
}

TEST_F(WindowTest, ABitmapResourceIsDrawnFromTheWindowsModule) {
  // Pixels are 0x00RRGGBB, while the colours GetPixel returns have red in the lowest byte, hence
  // RGB(255, 0, 0) below.
  const DWORD red = 0x00FF0000;
  const DWORD pixels[4] = {red, red, red, red};
  ASSERT_TRUE(PlatformRegisterBitmap(201, 2, 2, pixels));
  tamsa::Window window(nullptr, 0, WS_POPUP);
  HDC context = CreateCompatibleDC(nullptr);
  HBITMAP surface = CreateCompatibleBitmap(context, 4, 4);
  HGDIOBJ previous = SelectObject(context, surface);
  tamsa::Rectangle clip(0, 0, 4, 4);
  {
    tamsa::GdiGraphics graphics(context, &clip);
    graphics.drawBitmapResource(201, 1, 1, window.getHandle());
  }
  // The 2 by 2 bitmap drawn at (1, 1) covers 1 to 2 each way, so (3, 3) keeps its black.
  EXPECT_EQ(GetPixel(context, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(context, 2, 2), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(context, 3, 3), RGB(0, 0, 0));
  // A bitmap must not be deleted while it is selected into a context.
  SelectObject(context, previous);
  DeleteObject(surface);
  DeleteDC(context);
}
