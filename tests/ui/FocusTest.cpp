/*
 * Checks how a window moves the keyboard focus among its focusable children. Children take their
 * place in the focus order as they are added, and transferFocus is given a starting component and
 * a direction. The outcome is read with GetFocus, after the focus was first put on the window
 * itself so that a transfer that does nothing can be told from one that works.
 */
#include <gtest/gtest.h>

#include "HeadlessDisplay.h"
#include "ui/Window.h"

namespace {

// A focusable child control.
class FocusableChild : public tamsa::Component {
public:
  bool isFocusTraversable() override { return true; }
  int create() override {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "focusable-child";
    RegisterClassA(&windowClass);
    HWND handle = CreateWindowExA(0, "focusable-child", nullptr, WS_CHILD, 0, 0, 10, 10, getParent()->getHandle(),
                                  nullptr, GetModuleHandleA(nullptr), nullptr);
    return static_cast<int>(setWindow(handle));
  }
};

class FocusTest : public HeadlessDisplayTest {};

} // namespace

TEST_F(FocusTest, TransferFocusWalksTheFocusListAndWrapsAround) {
  tamsa::Window window(nullptr, 0, WS_POPUP);
  ShowWindow(window.getHandle(), SW_SHOW);
  auto* a = new FocusableChild();
  auto* b = new FocusableChild();
  auto* c = new FocusableChild();
  window.add(a, nullptr);
  window.add(b, nullptr);
  window.add(c, nullptr);
  // Never added, so it has no window and can serve only as a starting point, not as an expected
  // target.
  FocusableChild outsider;

  struct Case {
    const char* name;
    tamsa::Component* from;
    bool forward;
    tamsa::Component* expected;
  };
  // The list is a, b, c. Forward from c wraps to a, and backward from a wraps to c.
  const Case cases[] = {
      {"forward to the next", a, true, b},
      {"forward past the end wraps to the first", c, true, a},
      {"backward to the previous", b, false, a},
      {"backward past the start wraps to the last", a, false, c},
      {"forward from a component not in the list starts at the first", &outsider, true, a},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    SetFocus(window.getHandle());
    window.transferFocus(test.from, test.forward);
    EXPECT_EQ(GetFocus(), test.expected->getHandle());
  }

  // With b out of the list, a step forward from a lands on c.
  window.removeFocusable(b);
  SetFocus(window.getHandle());
  window.transferFocus(a, true);
  EXPECT_EQ(GetFocus(), c->getHandle());
}

TEST_F(FocusTest, TheOnlyFocusableComponentKeepsTheFocusWhereItIs) {
  tamsa::Window window(nullptr, 0, WS_POPUP);
  ShowWindow(window.getHandle(), SW_SHOW);
  auto* only = new FocusableChild();
  window.add(only, nullptr);
  SetFocus(window.getHandle());
  window.transferFocus(only, true);
  // The focus stays on the window: when the search comes back to its starting component,
  // transferFocus does not give that component the focus.
  EXPECT_EQ(GetFocus(), window.getHandle());
  window.transferFocus(only, false);
  EXPECT_EQ(GetFocus(), window.getHandle());
}
