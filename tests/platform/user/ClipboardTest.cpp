// The clipboard keeps the bytes it is given, CP932 included, owns the block from then on, and
// tells the display the new text.

#include "TestDisplay.h"

#include "platform/api/KernelMemory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

HGLOBAL blockWith(const std::string& text) {
  HGLOBAL block = GlobalAlloc(GMEM_FIXED, text.size() + 1);
  char* bytes = static_cast<char*>(GlobalLock(block));
  std::memcpy(bytes, text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  return block;
}

std::string clipboardBytes() {
  std::string text;
  if (!OpenClipboard(nullptr)) {
    return "(not opened)";
  }
  HANDLE block = GetClipboardData(CF_TEXT);
  if (block) {
    text.assign(static_cast<const char*>(GlobalLock(block)), GlobalSize(block));
    GlobalUnlock(block);
  }
  CloseClipboard();
  return text;
}

TEST(Clipboard, GivesBackTheBytesItWasGivenAndTellsTheDisplay) {
  auto& display = testsupport::display();
  testsupport::registerClass("ClipboardOwner", DefWindowProcA);
  HWND window = CreateWindowExA(0, "ClipboardOwner", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // "ソ" and "表" end in the byte 0x5C, the backslash, in CP932.
  const std::string text = testsupport::cp932(u8"名前\t略称\tアドレス\tping 応答時間\r\nソ表\t\t\t\r\n");

  ASSERT_TRUE(OpenClipboard(window));
  EXPECT_TRUE(EmptyClipboard());
  HGLOBAL block = blockWith(text);
  EXPECT_EQ(SetClipboardData(CF_TEXT, block), block);
  EXPECT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardOwner(), window);
  EXPECT_EQ(clipboardBytes(), text + std::string(1, '\0'));
  EXPECT_EQ(display.clipboardText(), text);

  // A second copy without emptying replaces the first block, which the clipboard frees.
  ASSERT_TRUE(OpenClipboard(window));
  EXPECT_NE(SetClipboardData(CF_TEXT, blockWith("second")), nullptr);
  CloseClipboard();
  EXPECT_EQ(GlobalSize(block), 0u);
  EXPECT_EQ(display.clipboardText(), "second");
  DestroyWindow(window);
  EXPECT_EQ(GetClipboardOwner(), nullptr);
  EXPECT_EQ(clipboardBytes(), std::string("second") + '\0');
}

TEST(Clipboard, RefusesCallersThatDidNotOpenIt) {
  testsupport::display();
  HGLOBAL block = blockWith("x");
  EXPECT_EQ(SetClipboardData(CF_TEXT, block), nullptr);
  EXPECT_FALSE(CloseClipboard());
  ASSERT_TRUE(OpenClipboard(nullptr));
  std::thread other([] {
    EXPECT_FALSE(OpenClipboard(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
  });
  other.join();
  CloseClipboard();
  GlobalFree(block);
}

} // namespace
