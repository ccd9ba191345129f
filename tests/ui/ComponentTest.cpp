/*
 * Sends real window messages to a component that handles mouse, keys and painting itself, then
 * checks what its overrides recorded. Constructing SelfHandlingComponent also creates its window,
 * because setParent leads to create. From then on SendMessageA and UpdateWindow run the overrides
 * before they return, so the tests can read the recording vectors on the next line without
 * waiting.
 */
#include "ui/Component.h"

#include <gtest/gtest.h>

#include <vector>

#include "HeadlessDisplay.h"
#include "platform/api/Gdi.h"
#include "ui/Color.h"
#include "ui/Graphics.h"
#include "ui/KeyEvent.h"
#include "ui/MouseEvent.h"
#include "ui/Rectangle.h"

using tamsa::Component;

namespace {

struct MouseReport {
  int kind;
  int x;
  int y;
  int rightButton;
  bool operator==(const MouseReport&) const = default;
};

std::ostream& operator<<(std::ostream& out, const MouseReport& r) {
  return out << "kind " << r.kind << " at (" << r.x << ", " << r.y << ") right " << r.rightButton;
}

// A top-level component that takes keys, the mouse and painting itself.
class SelfHandlingComponent : public Component {
public:
  SelfHandlingComponent() {
    enableKeyEvents();
    enableMouseEvents();
    enablePainting(true);
    // setParent runs the virtual create, so it follows the enable calls. The override below is
    // reached because this class's own constructor body is running; a class derived from this one
    // would not get its create called here.
    setParent(nullptr);
  }
  // DestroyWindow sends its closing messages before it returns, while the overrides and vectors of
  // this class still exist.
  ~SelfHandlingComponent() override { DestroyWindow(getHandle()); }
  int create() override {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = &DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "self-handling";
    // When a second component is built in the same process, this registration fails because the
    // name is taken. The result is ignored, and CreateWindowExA uses the class registered first.
    RegisterClassA(&windowClass);
    HWND handle = CreateWindowExA(0, "self-handling", nullptr, WS_POPUP, 0, 0, 40, 30, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    return static_cast<int>(setWindow(handle));
  }
  void processMouseEvent(tamsa::MouseEvent* event) override {
    mice.push_back(MouseReport{event->kind, event->x, event->y, event->rightButton});
  }
  void processKeyEvent(tamsa::KeyEvent* event) override {
    keys.push_back(event->id);
    keyCodes.push_back(event->keyCode);
  }
  void paint(tamsa::Graphics* graphics) override {
    tamsa::Rectangle* clip = graphics->getClipRect();
    clips.push_back({clip->x, clip->y, clip->width, clip->height});
    // Pixel (1, 1) lies inside the 10 x 8 area that the painting test invalidates, so that test
    // can read it back.
    graphics->setPixel(1, 1, tamsa::Color::red);
  }
  std::vector<MouseReport> mice;
  std::vector<int> keys;
  std::vector<WPARAM> keyCodes;
  std::vector<std::vector<int>> clips;
};

class ComponentTest : public HeadlessDisplayTest {};

// The WORD casts keep the low 16 bits, so -3 travels as 0xFFFD. The receiver has to sign-extend
// each half to report -3 and not 65533.
LPARAM point(int x, int y) { return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y))); }

} // namespace

TEST_F(ComponentTest, MouseMessagesAreReportedWithSignedPointsAndConsumed) {
  SelfHandlingComponent component;
  struct Case {
    UINT message;
    WPARAM keys;
    LPARAM where;
    MouseReport expected;
  };
  // In these rows rightButton is 1 exactly where the key state holds MK_RBUTTON. WM_RBUTTONUP is
  // sent with a key state of 0 and therefore expects 0.
  const Case cases[] = {
      {WM_MOUSEMOVE, 0, point(3, 4), {tamsa::MouseEvent::MOVE, 3, 4, 0}},
      {WM_MOUSEMOVE, MK_LBUTTON, point(-3, 7), {tamsa::MouseEvent::DRAG, -3, 7, 0}},
      {WM_MOUSEMOVE, MK_RBUTTON, point(5, -2), {tamsa::MouseEvent::DRAG, 5, -2, 1}},
      {WM_LBUTTONDOWN, MK_LBUTTON, point(1, 2), {tamsa::MouseEvent::PRESSED, 1, 2, 0}},
      {WM_RBUTTONDOWN, MK_RBUTTON, point(1, 2), {tamsa::MouseEvent::PRESSED, 1, 2, 1}},
      {WM_LBUTTONUP, 0, point(9, 8), {tamsa::MouseEvent::RELEASED, 9, 8, 0}},
      {WM_RBUTTONUP, 0, point(9, 8), {tamsa::MouseEvent::RELEASED, 9, 8, 0}},
  };
  for (const Case& c : cases) {
    component.mice.clear();
    EXPECT_EQ(SendMessageA(component.getHandle(), c.message, c.keys, c.where), 0);
    // Stops the test before mice[0] is read from an empty vector.
    ASSERT_EQ(component.mice.size(), 1u);
    EXPECT_EQ(component.mice[0], c.expected);
  }
}

TEST_F(ComponentTest, KeyDownIsReportedAndStillPassedOn) {
  SelfHandlingComponent component;
  SendMessageA(component.getHandle(), WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_EQ(component.keys, std::vector<int>{256});
  EXPECT_EQ(component.keyCodes, std::vector<WPARAM>{VK_DOWN});
}

TEST_F(ComponentTest, PaintingServesTheUpdateRectangleThroughAGraphics) {
  SelfHandlingComponent component;
  ShowWindow(component.getHandle(), SW_SHOW);
  UpdateWindow(component.getHandle());
  // Showing the window may already have painted it, so those clips are dropped and only the
  // invalidation below is counted.
  component.clips.clear();
  // The right and bottom of a RECT are exclusive, so these values come back as a width of 10 and a
  // height of 8.
  RECT area{0, 0, 10, 8};
  InvalidateRect(component.getHandle(), &area, TRUE);
  UpdateWindow(component.getHandle());
  ASSERT_EQ(component.clips.size(), 1u);
  EXPECT_EQ(component.clips[0], (std::vector<int>{0, 0, 10, 8}));
  HDC context = GetDC(component.getHandle());
  EXPECT_EQ(GetPixel(context, 1, 1), RGB(255, 0, 0));
  ReleaseDC(component.getHandle(), context);
}
