// Window classes, the tree, procedures and subclassing, destruction order, sizes and the default
// handling of close, system commands and context menus.

#include "TestDisplay.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Calls the window functions directly and checks both their answers and the messages they cause.
// Window procedures are plain functions without room for a context, so they reach the running test
// through these file-level pointers. A test points previousLog at a local log, before creating its
// windows if creation matters, and sets it back to null at its end. Messages that a call sends are
// recorded before the call returns; posted messages and paints appear only once the test runs a
// message loop.
testsupport::MessageLog* previousLog = nullptr;
// Stays null until the test has cleared the other log, so that both logs start with the same
// message.
testsupport::MessageLog* subclassLog = nullptr;
// Must be filled from the window before subclassProcedure is installed, which calls it without a
// null check.
WNDPROC previousProcedure = nullptr;

// Records before the default handling runs, so a message that DefWindowProcA sends in turn stands
// after the one that caused it.
LRESULT recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (previousLog) {
    previousLog->entries.emplace_back(window, message);
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Takes WM_APP for itself and passes everything else on, as the toolkit's shared procedure does.
LRESULT subclassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Recorded ahead of the WM_APP check, so this log also holds the messages that are not passed
  // on.
  if (subclassLog) {
    subclassLog->entries.emplace_back(window, message);
  }
  if (message == WM_APP) {
    return 5;
  }
  return CallWindowProcA(previousProcedure, window, message, wParam, lParam);
}

// Asks for the display first, so that it is chosen before a window exists. Registering a name
// again fails and leaves the first registration in place, so tests may call this repeatedly with
// one class name. The fixed position 10, 10 is part of the sums in the ClientToScreen checks; for
// a child it counts from the parent.
HWND makeWindow(const char* className, DWORD style, HWND parent = nullptr, int width = 200, int height = 100) {
  testsupport::display();
  testsupport::registerClass(className, recordingProcedure);
  return CreateWindowExA(0, className, "", style, 10, 10, width, height, parent, nullptr, GetModuleHandleA(nullptr),
                         nullptr);
}

TEST(WindowClass, RegistersOnceAndUnregistersOnlyWithoutWindows) {
  testsupport::display();
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = DefWindowProcA;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = "tamsa-Test";
  ASSERT_NE(RegisterClassA(&windowClass), 0);
  EXPECT_EQ(RegisterClassA(&windowClass), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

  WNDCLASSA found{};
  // The name is looked up in another case on purpose: class names match without regard to case.
  ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "TAMSA-test", &found));
  EXPECT_EQ(found.lpfnWndProc, &DefWindowProcA);
  EXPECT_EQ(found.hbrBackground, windowClass.hbrBackground);
  EXPECT_NE(found.hCursor, nullptr);

  HWND window = CreateWindowExA(0, "tamsa-Test", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  // One living window is enough to keep the class. The same call succeeds below once that window
  // is destroyed.
  EXPECT_FALSE(UnregisterClassA("tamsa-Test", GetModuleHandleA(nullptr)));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  DestroyWindow(window);
  EXPECT_TRUE(UnregisterClassA("tamsa-Test", GetModuleHandleA(nullptr)));
  EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), "tamsa-Test", &found));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
  EXPECT_EQ(CreateWindowExA(0, "tamsa-Test", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST(Subclassing, NewProcedureSeesEveryMessageAfterBindingAndPassesTheRestOn) {
  testsupport::MessageLog before;
  testsupport::MessageLog after;
  // Set before the window is made, because WM_CREATE is sent while CreateWindowExA is still
  // running.
  previousLog = &before;
  HWND window = makeWindow("SubclassTest", WS_OVERLAPPEDWINDOW);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(before.contains(WM_CREATE));

  previousProcedure = reinterpret_cast<WNDPROC>(GetWindowLongA(window, GWL_WNDPROC));
  EXPECT_EQ(previousProcedure, &recordingProcedure);
  // A value stored before the procedure is swapped must still be there after it, along with the
  // module handle.
  SetWindowLongA(window, GWL_USERDATA, 1234);
  EXPECT_EQ(SetWindowLongA(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&subclassProcedure)),
            reinterpret_cast<LONG_PTR>(&recordingProcedure));
  EXPECT_EQ(GetWindowLongA(window, GWL_USERDATA), 1234);
  EXPECT_EQ(GetWindowLongA(window, GWL_HINSTANCE), reinterpret_cast<LONG_PTR>(GetModuleHandleA(nullptr)));
  // Drops the creation messages, which only the old procedure saw; otherwise the two logs could
  // not be compared as wholes.
  before.entries.clear();
  subclassLog = &after;

  EXPECT_EQ(SendMessageA(window, WM_APP, 0, 0), 5);
  // The window was made 200 by 100, so this is a real change of size and brings WM_GETMINMAXINFO
  // and WM_SIZE.
  SetWindowPos(window, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
  ShowWindow(window, SW_SHOW);
  PostMessageA(window, WM_APP + 1, 0, 0);
  MSG message{};
  // Delivers the posted message and the paint, then stops without blocking when the queue is
  // empty.
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageA(&message);
  }
  // Destroyed while both logs are still attached, so that the last messages are compared too.
  DestroyWindow(window);

  // Every message reached the new procedure; the previous one saw exactly those not consumed.
  std::vector<std::pair<HWND, UINT>> passedOn;
  for (auto& entry : after.entries) {
    if (entry.second != WM_APP) {
      passedOn.push_back(entry);
    }
  }
  // Compares windows, messages and order. The order agrees even for nested messages, since each
  // procedure records a message before handing it on: the outer one is in both logs before the
  // inner one is sent.
  EXPECT_EQ(before.entries, passedOn);
  // Two empty logs would also be equal, so the messages that the steps above must cause are asked
  // for by name.
  for (UINT expected : {UINT{WM_GETMINMAXINFO}, UINT{WM_SIZE}, UINT{WM_SHOWWINDOW}, UINT{WM_PAINT}, WM_APP + 1,
                        UINT{WM_DESTROY}, UINT{WM_NCDESTROY}}) {
    EXPECT_TRUE(after.contains(expected)) << std::hex << expected;
  }
  // The logs are locals of this test; a pointer left behind would let the next test's windows
  // write into them.
  previousLog = nullptr;
  subclassLog = nullptr;
}

TEST(DestroyWindow, DestroysTheWindowBeforeItsChildrenAndIsHarmlessTwice) {
  testsupport::MessageLog log;
  previousLog = &log;
  HWND top = makeWindow("DestroyTest", WS_OVERLAPPEDWINDOW);
  HWND child = makeWindow("DestroyTest", WS_CHILD | WS_VISIBLE, top, 50, 50);
  HWND grandchild = makeWindow("DestroyTest", WS_CHILD | WS_VISIBLE, child, 10, 10);
  ASSERT_NE(grandchild, nullptr);
  log.entries.clear();
  EXPECT_TRUE(DestroyWindow(top));
  // WM_DESTROY goes down the tree and WM_NCDESTROY comes back up. A parent therefore still has its
  // children when it hears WM_DESTROY, and has lost them by its own WM_NCDESTROY.
  std::vector<std::pair<HWND, UINT>> expected{{top, WM_DESTROY},        {child, WM_DESTROY},
                                              {grandchild, WM_DESTROY}, {grandchild, WM_NCDESTROY},
                                              {child, WM_NCDESTROY},    {top, WM_NCDESTROY}};
  std::vector<std::pair<HWND, UINT>> destruction;
  for (auto& entry : log.entries) {
    // Only these two messages have a fixed order here; others that come with the destruction are
    // left out of the comparison.
    if (entry.second == WM_DESTROY || entry.second == WM_NCDESTROY) {
      destruction.push_back(entry);
    }
  }
  EXPECT_EQ(destruction, expected);
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(grandchild));
  log.entries.clear();
  // The second call fails with an error and sends nothing to the procedure.
  EXPECT_FALSE(DestroyWindow(top));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_TRUE(log.entries.empty());
  previousLog = nullptr;
}

// The Frame's limits: the client may be no smaller than 50 × 20 and no larger than 400 × 300.
LRESULT limitedProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_GETMINMAXINFO) {
    auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
    // Track sizes are outer sizes, so the frame on both sides and the caption are added to the
    // client limits.
    int frameWidth = 2 * GetSystemMetrics(SM_CXFRAME);
    int frameHeight = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
    limits->ptMinTrackSize = POINT{frameWidth + 50, frameHeight + 20};
    limits->ptMaxTrackSize = POINT{frameWidth + 400, frameHeight + 300};
    return 0;
  }
  if (message == WM_SIZE && previousLog) {
    // The log's message field carries the packed client size here, width in the low word and
    // height in the high word. A client of 50 by 20 is stored as 20 * 65536 + 50 = 1310770.
    previousLog->entries.emplace_back(window, static_cast<UINT>(lParam));
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST(SetWindowPos, SizeIsLimitedByMinMaxInfoAndWmSizeReportsTheClientSize) {
  testsupport::display();
  testsupport::registerClass("LimitedTest", limitedProcedure);
  HWND window = CreateWindowExA(
      WS_EX_APPWINDOW, "LimitedTest", "", WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, CW_USEDEFAULT,
      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  // The same sums as in limitedProcedure; the two must stay in step for the expected sizes to
  // hold.
  int frameWidth = 2 * GetSystemMetrics(SM_CXFRAME);
  int frameHeight = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
  struct Case {
    int width, height; // asked for (outer)
    int clientWidth, clientHeight;
  };
  // Sizes asked for are outer, sizes expected are client. Asking for 10 by 10 is raised to the
  // minimum outer size, which leaves 50 by 20 inside the frame. The maximum has to stay last,
  // because the check after the loop starts from it.
  const Case cases[] = {
      {300, 160, 300 - frameWidth, 160 - frameHeight},
      {10, 10, 50, 20},       // below the minimum
      {2000, 1000, 400, 300}, // above the maximum
  };
  testsupport::MessageLog sizes;
  previousLog = &sizes;
  for (const Case& c : cases) {
    sizes.entries.clear();
    EXPECT_TRUE(SetWindowPos(window, nullptr, 0, 0, c.width, c.height, SWP_NOZORDER | SWP_NOMOVE));
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, c.clientWidth) << c.width;
    EXPECT_EQ(client.bottom, c.clientHeight) << c.height;
    // One change of size must give exactly one WM_SIZE, already carrying the limited size and not
    // the one asked for.
    ASSERT_EQ(sizes.entries.size(), 1u) << c.width;
    EXPECT_EQ(sizes.entries[0].second, static_cast<UINT>(MAKELONG(c.clientWidth, c.clientHeight)));
  }
  // The same size again changes nothing and reports nothing.
  sizes.entries.clear();
  // The last case left the client at 400 by 300, so this outer size is the one the window already
  // has.
  SetWindowPos(window, nullptr, 0, 0, 400 + frameWidth, 300 + frameHeight, SWP_NOZORDER | SWP_NOMOVE);
  EXPECT_TRUE(sizes.entries.empty());
  previousLog = nullptr;
  DestroyWindow(window);
}

TEST(ShowWindow, HiddenTopLevelReportsItsSizeWhenFirstShownAndOnlyThen) {
  // The toolkit lays a frame out when it hears its size; children added after the frame was
  // sized are placed by the report that comes with the first showing.
  testsupport::display();
  // Shares its class name with the test above; whichever runs first registers it, with the same
  // procedure.
  testsupport::registerClass("LimitedTest", limitedProcedure);
  testsupport::MessageLog sizes;
  previousLog = &sizes;
  HWND window = CreateWindowExA(0, "LimitedTest", "", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(sizes.entries.empty());
  // A hidden window reports a change of size at once. The first showing then reports again
  // although the size is unchanged, which makes two.
  SetWindowPos(window, nullptr, 0, 0, 300, 160, SWP_NOZORDER | SWP_NOMOVE);
  EXPECT_EQ(sizes.entries.size(), 1u);
  ShowWindow(window, SW_SHOWNORMAL);
  RECT client{};
  GetClientRect(window, &client);
  ASSERT_EQ(sizes.entries.size(), 2u);
  EXPECT_EQ(sizes.entries[1].second, static_cast<UINT>(MAKELONG(client.right, client.bottom)));
  // Hiding and showing again adds no third report.
  ShowWindow(window, SW_HIDE);
  ShowWindow(window, SW_SHOW);
  EXPECT_EQ(sizes.entries.size(), 2u);
  previousLog = nullptr;
  DestroyWindow(window);
}

TEST(Window, ChildGeometryTextParentAndFocus) {
  HWND top = makeWindow("GeometryTest", WS_OVERLAPPEDWINDOW);
  HWND other = makeWindow("GeometryTest", WS_OVERLAPPEDWINDOW);
  HWND child = CreateWindowExA(0, "GeometryTest", "", WS_CHILD, 0, 0, 0, 0, top, nullptr, nullptr, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(GetParent(child), top);
  EXPECT_TRUE(IsChild(top, child));
  EXPECT_FALSE(IsWindowVisible(child));
  // The answer is the parent the child had before the move.
  EXPECT_EQ(SetParent(child, other), top);
  EXPECT_TRUE(IsChild(other, child));
  EXPECT_FALSE(IsChild(top, child));
  // The child has no frame, so its client size equals the outer size asked for.
  SetWindowPos(child, nullptr, 5, 7, 30, 20, SWP_NOZORDER);
  RECT client{};
  GetClientRect(child, &client);
  EXPECT_EQ(client.right, 30);
  EXPECT_EQ(client.bottom, 20);
  POINT point{0, 0};
  ClientToScreen(child, &point);
  // Screen position is the parent's 10, plus one frame edge, plus the child's 5; vertically the
  // caption is added. Only the left and top edges count, unlike in the size limits, which take
  // both sides.
  EXPECT_EQ(point.x, 10 + GetSystemMetrics(SM_CXFRAME) + 5);
  EXPECT_EQ(point.y, 10 + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME) + 7);
  EXPECT_TRUE(ScreenToClient(child, &point));
  EXPECT_EQ(point.x, 0);
  EXPECT_EQ(point.y, 0);
  // Both conversions share a signature and must refuse a null window without touching the point,
  // and a null point as well.
  for (BOOL (*convert)(HWND, POINT*) : {ClientToScreen, ScreenToClient}) {
    POINT untouched{3, 4};
    SetLastError(0);
    EXPECT_FALSE(convert(nullptr, &untouched));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(untouched.x, 3);
    EXPECT_FALSE(convert(child, nullptr));
  }
  EXPECT_EQ(GetWindowLongA(top, GWL_STYLE) & WS_VISIBLE, 0);

  // Lengths here are bytes, not characters: in CP932 this title takes 6 for the Latin name, 6 for
  // the next three characters, 3 for the dash with its spaces and 6 for the last three, 21 in all.
  const std::string title = testsupport::cp932(u8"Zarnokへの道 - 計測中");
  EXPECT_TRUE(SetWindowTextA(top, title.c_str()));
  char buffer[64];
  EXPECT_EQ(GetWindowTextA(top, buffer, sizeof buffer), static_cast<int>(title.size()));
  EXPECT_EQ(std::string(buffer), title);
  // A buffer of 5 bytes holds 4 and the terminator. The cut falls in the Latin part, so no
  // two-byte character is split.
  EXPECT_EQ(GetWindowTextA(top, buffer, 5), 4);
  EXPECT_STREQ(buffer, "Zarn");
  ShowWindow(top, SW_SHOW);
  EXPECT_EQ(testsupport::display().title(top), title);
  // The style reads back with WS_VISIBLE once shown, from both the getter and the setter's answer.
  LONG_PTR shownStyle = GetWindowLongA(top, GWL_STYLE);
  EXPECT_NE(shownStyle & WS_VISIBLE, 0);
  // The setter answers the style from before the call, so writing back the same value must return
  // it with WS_VISIBLE included.
  EXPECT_EQ(SetWindowLongA(top, GWL_STYLE, shownStyle), shownStyle);
  SetWindowTextA(top, testsupport::cp932(u8"Zarnokへの道").c_str());
  EXPECT_EQ(testsupport::display().title(top), testsupport::cp932(u8"Zarnokへの道"));

  SetFocus(child);
  EXPECT_EQ(GetFocus(), child);
  // The child now belongs to this window and is destroyed with it, which must also clear the focus
  // it held.
  DestroyWindow(other);
  EXPECT_EQ(GetFocus(), nullptr);
  DestroyWindow(top);
}

TEST(Window, EveryEntryPointRefusesAGoneWindowWithTheSameError) {
  HWND gone = makeWindow("GoneWindow", WS_OVERLAPPEDWINDOW);
  ASSERT_TRUE(DestroyWindow(gone));
  RECT rect{};
  POINT point{};
  PAINTSTRUCT paint{};
  MSG message{};
  char text[8] = {};
  // Clears the last error first, so that one left by the previous call cannot pass for this one's.
  // It is read before the expectations run, as they could change it.
  auto check = [](const char* call, auto&& run) {
    SetLastError(0);
    bool failed = run();
    DWORD error = GetLastError();
    EXPECT_TRUE(failed) << call;
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE)) << call;
  };
  check("DestroyWindow", [&] { return !DestroyWindow(gone); });
  check("ShowWindow", [&] { return !ShowWindow(gone, SW_SHOW); });
  check("SetWindowPos", [&] { return !SetWindowPos(gone, nullptr, 0, 0, 5, 5, SWP_NOZORDER); });
  check("GetWindowRect", [&] { return !GetWindowRect(gone, &rect); });
  check("GetClientRect", [&] { return !GetClientRect(gone, &rect); });
  check("ClientToScreen", [&] { return !ClientToScreen(gone, &point); });
  // Null is also what a window without a parent answers, so the result alone proves nothing here;
  // the last error tells the two apart. The same goes for other getters whose 0 can be a real
  // value.
  check("GetParent", [&] { return GetParent(gone) == nullptr; });
  check("SetParent", [&] { return SetParent(gone, nullptr) == nullptr; });
  check("GetWindowLongA", [&] { return GetWindowLongA(gone, GWL_STYLE) == 0; });
  check("SetWindowLongA", [&] { return SetWindowLongA(gone, GWL_USERDATA, 1) == 0; });
  check("GetClassLongA", [&] { return GetClassLongA(gone, GCL_HICON) == 0; });
  check("GetWindowThreadProcessId", [&] { return GetWindowThreadProcessId(gone, nullptr) == 0; });
  check("SetWindowTextA", [&] { return !SetWindowTextA(gone, "x"); });
  check("GetWindowTextA", [&] { return GetWindowTextA(gone, text, sizeof text) == 0; });
  check("EnableWindow", [&] { return !EnableWindow(gone, FALSE); });
  check("InvalidateRect", [&] { return !InvalidateRect(gone, nullptr, TRUE); });
  check("UpdateWindow", [&] { return !UpdateWindow(gone); });
  check("BeginPaint", [&] { return BeginPaint(gone, &paint) == nullptr; });
  check("GetDC", [&] { return GetDC(gone) == nullptr; });
  check("GetSystemMenu", [&] { return GetSystemMenu(gone, FALSE) == nullptr; });
  check("PostMessageA", [&] { return !PostMessageA(gone, WM_APP, 0, 0); });
  check("SendMessageA", [&] { return SendMessageA(gone, WM_APP, 0, 0) == 0; });
  // The failure value is -1, since 0 means the quit message. The call must also return at once and
  // not wait for messages.
  check("GetMessageA", [&] { return GetMessageA(&message, gone, 0, 0) == -1; });
  check("SetFocus", [&] { return SetFocus(gone) == nullptr; });
}

TEST(DefWindowProc, CloseDestroysAndSystemCloseSendsClose) {
  testsupport::MessageLog log;
  previousLog = &log;
  HWND window = makeWindow("CloseTest", WS_OVERLAPPEDWINDOW);
  // All of this happens inside the one send: the default handling turns SC_CLOSE into WM_CLOSE,
  // and the default handling of that destroys the window. No message loop is needed.
  SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(log.contains(WM_CLOSE));

  // A close request from the display and Alt+F4 both take the same road.
  for (bool useKeys : {false, true}) {
    log.entries.clear();
    window = makeWindow("CloseTest", WS_OVERLAPPEDWINDOW);
    ShowWindow(window, SW_SHOW);
    if (useKeys) {
      testsupport::display().pressKey(window, VK_F4, true);
    } else {
      testsupport::display().requestClose(window);
    }
    MSG message{};
    // IsWindow is asked first because GetMessageA could block for good once the window is gone and
    // nothing more is queued.
    while (IsWindow(window) && GetMessageA(&message, nullptr, 0, 0)) {
      DispatchMessageA(&message);
    }
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(log.contains(WM_CLOSE));
    EXPECT_TRUE(log.contains(WM_SYSCOMMAND));
  }
  previousLog = nullptr;
}

// The window whose procedure last took WM_CONTEXTMENU; reset before the send so that an old value
// cannot pass.
HWND contextMenuWindow = nullptr;

LRESULT contextProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CONTEXTMENU) {
    contextMenuWindow = window;
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST(DefWindowProc, ChildPassesContextMenuToItsParent) {
  testsupport::display();
  testsupport::registerClass("ContextTest", contextProcedure);
  HWND top =
      CreateWindowExA(0, "ContextTest", "", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  // Needs a class of its own: its procedure leaves WM_CONTEXTMENU to DefWindowProcA, while
  // contextProcedure would take it at the child.
  HWND child = makeWindow("ContextChild", WS_CHILD | WS_VISIBLE, top, 50, 50);
  contextMenuWindow = nullptr;
  // The default handling turns the button release into WM_CONTEXTMENU for the child and then
  // passes that to the parent, all before this send returns.
  SendMessageA(child, WM_RBUTTONUP, 0, MAKELONG(3, 3));
  EXPECT_EQ(contextMenuWindow, top);
  DestroyWindow(top);
}

} // namespace
