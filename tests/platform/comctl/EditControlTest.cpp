// The edit control on the headless display: its text and selection through its own messages, the
// parent told of each change to the text, and the thread's caret held while it exists.

#include "platform/api/Comctl.h"
#include "platform/api/Gdi.h"
#include "platform/api/Kernel.h"
#include "platform/api/User.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The changes the parent heard of, as the edit's id and window.
struct Change {
  WORD id;
  HWND edit;
};
std::vector<Change>* heardChanges = nullptr;

LRESULT parentProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND && HIWORD(static_cast<DWORD_PTR>(wParam)) == EN_CHANGE && heardChanges) {
    heardChanges->push_back({LOWORD(static_cast<DWORD_PTR>(wParam)), reinterpret_cast<HWND>(lParam)});
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// "ab", then the double-byte "日" in CP932, then "c": five bytes, with a boundary at 0, 1, 2, 4 and 5.
const std::string MIXED = "ab\x93\xfa"
                          "c";

class EditControl : public ::testing::Test {
protected:
  void SetUp() override {
    PlatformChooseDisplay(TRUE);
    InitCommonControls();
    WNDCLASSA parentClass{};
    parentClass.lpfnWndProc = parentProcedure;
    parentClass.hInstance = GetModuleHandleA(nullptr);
    parentClass.lpszClassName = "edit-test-parent";
    RegisterClassA(&parentClass);
    heardChanges = &m_changes;
    m_parent = CreateWindowExA(0, "edit-test-parent", "edit test", WS_OVERLAPPED, 0, 0, 300, 100, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(m_parent, nullptr);
    m_edit = CreateWindowExA(0, WC_EDITA, MIXED.c_str(), WS_CHILD | WS_VISIBLE, 10, 10, 200, 20, m_parent,
                             reinterpret_cast<HMENU>(5), GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(m_edit, nullptr);
  }

  void TearDown() override {
    DestroyWindow(m_parent);
    heardChanges = nullptr;
  }

  std::string text() {
    char buffer[300];
    const int length = GetWindowTextA(m_edit, buffer, sizeof buffer);
    return std::string(buffer, static_cast<std::size_t>(length));
  }
  std::pair<DWORD, DWORD> selection() {
    DWORD start = 99;
    DWORD end = 99;
    const auto packed = static_cast<DWORD>(
        SendMessageA(m_edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end)));
    EXPECT_EQ(packed, static_cast<DWORD>(MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end))));
    return {start, end};
  }
  void type(const std::string& bytes) {
    for (char byte : bytes) {
      SendMessageA(m_edit, WM_CHAR, static_cast<unsigned char>(byte), 0);
    }
  }

  std::vector<Change> m_changes;
  HWND m_parent = nullptr;
  HWND m_edit = nullptr;
};

TEST_F(EditControl, ItsTextAndSelectionAreReadAndSetThroughItsMessages) {
  // It opens with its whole text selected.
  EXPECT_EQ(text(), MIXED);
  EXPECT_EQ(SendMessageA(m_edit, WM_GETTEXTLENGTH, 0, 0), 5);
  EXPECT_EQ(selection(), std::make_pair(DWORD{0}, DWORD{5}));
  char small[3];
  EXPECT_EQ(GetWindowTextA(m_edit, small, sizeof small), 2);
  EXPECT_STREQ(small, "ab");

  struct Case {
    INT_PTR start;
    INT_PTR end;
    DWORD selectedStart;
    DWORD selectedEnd;
    const char* what;
  };
  const Case cases[] = {
      {2, 2, 2, 2, "a caret between characters"},
      {-1, 0, 2, 2, "start -1 keeps the caret"},
      {0, -1, 0, 5, "0 to -1 selects everything"},
      {3, 3, 2, 2, "inside a double-byte character: the boundary before it"},
      {1, 4, 4, 4, "a part: the caret at its end"},
      {0, 3, 2, 2, "a part from the start: the caret at its end's boundary"},
      {0, 5, 0, 5, "0 to the length selects everything"},
      {9, 9, 5, 5, "past the end: the end"},
  };
  for (const Case& test : cases) {
    EXPECT_TRUE(SendMessageA(m_edit, EM_SETSEL, static_cast<WPARAM>(test.start), test.end));
    EXPECT_EQ(selection(), std::make_pair(test.selectedStart, test.selectedEnd)) << test.what;
  }
  EXPECT_TRUE(m_changes.empty()) << "a selection is no change of the text";

  // A new text leaves the caret at its start with nothing selected, and a text past 255 bytes is
  // cut before the character that would not fit whole.
  EXPECT_TRUE(SetWindowTextA(m_edit, "new"));
  EXPECT_EQ(text(), "new");
  EXPECT_EQ(selection(), std::make_pair(DWORD{0}, DWORD{0}));
  std::string wide;
  for (int i = 0; i < 150; ++i) {
    wide += "\x93\xfa";
  }
  SetWindowTextA(m_edit, wide.c_str());
  EXPECT_EQ(text(), wide.substr(0, 254));
  // The caret stands where the text is drawn from: 4 pixels into the box, 2 below its top.
  POINT caret{};
  ASSERT_TRUE(GetCaretPos(&caret));
  EXPECT_EQ(caret.x, 4);
  EXPECT_EQ(caret.y, 2);
}

TEST_F(EditControl, TheParentHearsOfEachChangeToTheTextAndOfNothingElse) {
  type("x"); // replaces the selected text
  ASSERT_EQ(m_changes.size(), 1u);
  EXPECT_EQ(m_changes[0].id, 5);
  EXPECT_EQ(m_changes[0].edit, m_edit);
  type("\x93"); // a lead byte waits for its trail byte
  EXPECT_EQ(m_changes.size(), 1u);
  type("\xfa");
  EXPECT_EQ(m_changes.size(), 2u);
  EXPECT_EQ(text(), "x\x93\xfa");
  type("\x01"); // control bytes are not text
  SendMessageA(m_edit, WM_KEYDOWN, VK_LEFT, 0);
  SendMessageA(m_edit, WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(m_changes.size(), 2u) << "a caret movement is no change";
  SendMessageA(m_edit, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(text(), "\x93\xfa");
  EXPECT_EQ(m_changes.size(), 3u);
  SendMessageA(m_edit, WM_KEYDOWN, VK_BACK, 0); // nothing before the caret
  SetWindowTextA(m_edit, "\x93\xfa");           // the same text
  EXPECT_EQ(m_changes.size(), 3u);
  SetWindowTextA(m_edit, "");
  EXPECT_EQ(m_changes.size(), 4u);

  // The caret is the thread's while the edit exists.
  POINT caret{};
  EXPECT_TRUE(GetCaretPos(&caret));
  DestroyWindow(m_edit);
  EXPECT_FALSE(GetCaretPos(&caret));
}

} // namespace
