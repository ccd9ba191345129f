/*
 * Checks where a container sends the messages it receives, and how binding a window, adding a
 * child and setting sizes behave. RecordingContainer sits on a window whose first procedure is
 * recordingProcedure, so a message passed down the chain is noted in previousProcedureMessages and
 * answered with 77. A message handed to RecordingChild is noted in its own list and answered with
 * 1234. The routing test compares both the answer and the two records, and clears the records
 * before each message because they outlive a single send.
 */
#include "ui/Container.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "HeadlessDisplay.h"
#include "lang/Exception.h"
#include "lang/Object.h"
#include "ui/Dimension.h"
#include "ui/LayoutManager.h"

using tamsa::Component;
using tamsa::Container;

namespace {

// The two answers differ from each other and from 0, the usual default result, so the return value
// alone tells which route a message took.
constexpr LRESULT previousAnswer = 77;
constexpr LRESULT childAnswer = 1234;
constexpr UINT privateMessage = WM_USER + 5;

// The messages that reached the procedure the container's window had before it was bound.
std::vector<UINT> previousProcedureMessages;

// Only the messages under test are recorded and answered with 77. The rest need their default
// handling; WM_NCCREATE, for example, must be answered by DefWindowProcA for the window to be
// created properly.
LRESULT recordingProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_SIZE:
  case WM_COMMAND:
  case WM_NOTIFY:
  case WM_DRAWITEM:
  case WM_PAINT:
  case privateMessage:
    previousProcedureMessages.push_back(message);
    return previousAnswer;
  default:
    return DefWindowProcA(window, message, wParam, lParam);
  }
}

// Returns the name so that the call can stand as the class argument of CreateWindowExA, which
// registers the class just before it is used. A repeated registration fails and is ignored,
// leaving the first procedure in force, so a name must always be paired with the same procedure.
const char* registerClass(const char* name, WNDPROC procedure) {
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = name;
  RegisterClassA(&windowClass);
  return name;
}

// A container over a window of a class of its own, so that the previous procedure can be watched.
class RecordingContainer : public Container {
public:
  RecordingContainer() { setParent(nullptr); }
  int create() override {
    // The window starts out with recordingProcedure. setWindow then puts the shared component
    // procedure in front of it, and recordingProcedure becomes the place for messages the
    // container passes on.
    HWND handle = CreateWindowExA(0, registerClass("recording-container", &recordingProcedure), nullptr, WS_POPUP, 0, 0,
                                  100, 100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    return static_cast<int>(setWindow(handle));
  }
};

// A child control that notes the reflected messages it is handed.
class RecordingChild : public Component {
public:
  // Needs a parent that already has a window, since getParent() is dereferenced for its handle.
  // WS_VISIBLE is left out on purpose of the style, so a test can see whether adding the child
  // shows it.
  int create() override {
    HWND handle = CreateWindowExA(0, registerClass("recording-child", &DefWindowProcA), nullptr, WS_CHILD, 0, 0, 10, 10,
                                  getParent()->getHandle(), nullptr, GetModuleHandleA(nullptr), nullptr);
    return static_cast<int>(setWindow(handle));
  }
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Windows sends these three messages to a control's parent, so when they arrive here the
    // container has handed them on. Other messages take the normal component path.
    if (message == WM_COMMAND || message == WM_NOTIFY || message == WM_DRAWITEM) {
      received.push_back(message);
      return childAnswer;
    }
    return Component::handleMessage(message, wParam, lParam);
  }
  std::vector<UINT> received;
};

// Answers each size query with the same 0 x 0 dimension and counts layout passes, so a resize can
// be checked without placing anything.
class CountingLayout : public tamsa::Object, public tamsa::LayoutManager {
public:
  void addLayoutComponent(Component*, Object*) override {}
  void removeLayoutComponent(Component*) override {}
  tamsa::Dimension* minimumLayoutSize(Container*) override { return &size; }
  tamsa::Dimension* preferredLayoutSize(Container*) override { return &size; }
  tamsa::Dimension* maximumLayoutSize(Container*) override { return &size; }
  void layoutContainer(Container*) override { ++layouts; }
  tamsa::Dimension size{0, 0};
  int layouts = 0;
};

class ContainerTest : public HeadlessDisplayTest {};

} // namespace

TEST_F(ContainerTest, NotificationsGoToTheChildTheyComeFromAndTheRestToTheBaseTable) {
  RecordingContainer container;
  auto* layout = new CountingLayout();
  container.setLayout(layout);
  auto* child = new RecordingChild();
  container.add(child, nullptr);
  // A child window that was never bound through setWindow, so no Component belongs to it. Its
  // class was registered when the child above created its window, so this line has to come after
  // container.add.
  HWND stranger = CreateWindowExA(0, "recording-child", nullptr, WS_CHILD, 0, 0, 5, 5, container.getHandle(), nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(stranger, nullptr);

  NMHDR fromChild{child->getHandle(), 1, 0};
  NMHDR fromStranger{stranger, 2, 0};
  DRAWITEMSTRUCT drawChild{};
  drawChild.hwndItem = child->getHandle();
  DRAWITEMSTRUCT drawStranger{};
  drawStranger.hwndItem = stranger;
  struct Case {
    const char* name;
    UINT message;
    LPARAM lParam;
    bool toChild;
  };
  // The sender sits in a different place for each message: WM_COMMAND carries the control's handle
  // in lParam itself, WM_NOTIFY points to an NMHDR with hwndFrom, and WM_DRAWITEM points to a
  // DRAWITEMSTRUCT with hwndItem.
  const Case cases[] = {
      {"WM_COMMAND from the child", WM_COMMAND, reinterpret_cast<LPARAM>(child->getHandle()), true},
      {"WM_COMMAND of a menu (no control)", WM_COMMAND, 0, false},
      {"WM_COMMAND from a window that is no Component", WM_COMMAND, reinterpret_cast<LPARAM>(stranger), false},
      {"WM_NOTIFY from the child", WM_NOTIFY, reinterpret_cast<LPARAM>(&fromChild), true},
      {"WM_NOTIFY from a window that is no Component", WM_NOTIFY, reinterpret_cast<LPARAM>(&fromStranger), false},
      {"WM_DRAWITEM for the child", WM_DRAWITEM, reinterpret_cast<LPARAM>(&drawChild), true},
      {"WM_DRAWITEM for a window that is no Component", WM_DRAWITEM, reinterpret_cast<LPARAM>(&drawStranger), false},
      {"any other message", privateMessage, 0, false},
      {"WM_PAINT with painting off", WM_PAINT, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    previousProcedureMessages.clear();
    child->received.clear();
    const LRESULT result = SendMessageA(container.getHandle(), c.message, 0, c.lParam);
    if (c.toChild) {
      EXPECT_EQ(result, childAnswer);
      EXPECT_EQ(child->received, std::vector<UINT>{c.message});
      EXPECT_TRUE(previousProcedureMessages.empty());
    } else {
      EXPECT_EQ(result, previousAnswer);
      EXPECT_TRUE(child->received.empty());
      EXPECT_EQ(previousProcedureMessages, std::vector<UINT>{c.message});
    }
  }

  // A resize lays the container out and is not passed on.
  previousProcedureMessages.clear();
  // Earlier steps may have laid the container out already, so the check counts from here and not
  // from zero.
  const int layoutsBefore = layout->layouts;
  EXPECT_EQ(SendMessageA(container.getHandle(), WM_SIZE, SIZE_RESTORED, MAKELONG(50, 40)), 0);
  EXPECT_EQ(layout->layouts, layoutsBefore + 1);
  EXPECT_TRUE(previousProcedureMessages.empty());
}

TEST_F(ContainerTest, BindingSubclassesTheWindowAndAddingShowsTheChild) {
  RecordingContainer container;
  HWND handle = container.getHandle();
  EXPECT_EQ(Component::fromHandle(handle), &container);
  // The window's procedure is now the one shared by components; fromHandle is what leads from a
  // bare handle back to its component.
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongA(handle, GWL_WNDPROC)), &Component::sharedWindowProcedure);
  auto* child = new RecordingChild();
  container.add(child, nullptr);
  EXPECT_EQ(child->getParent(), &container);
  EXPECT_TRUE(child->isVisible());
  // create leaves WS_VISIBLE out, so the bit must have been set while the child was being added.
  EXPECT_NE(GetWindowLongA(child->getHandle(), GWL_STYLE) & WS_VISIBLE, 0);
}

TEST_F(ContainerTest, SetWindowWithoutAHandleThrows) {
  class Unbuildable : public Component {
  public:
    int create() override { return static_cast<int>(setWindow(nullptr)); }
  } component;
  try {
    // setParent calls create, which passes a null handle to setWindow, so the exception comes out
    // of this call.
    component.setParent(nullptr);
    FAIL() << "no exception";
  } catch (tamsa::Exception* caught) {
    // The exception is thrown as a pointer, so the catcher has to delete it; the unique_ptr does
    // so even if a check below fails.
    std::unique_ptr<tamsa::Exception> owned(caught);
    EXPECT_STREQ(owned->getMessage(), "Component::setWindow hWnd == null");
    EXPECT_EQ(owned->getCode(), -1);
  }
  EXPECT_EQ(component.getHandle(), nullptr);
}

TEST_F(ContainerTest, SetPreferredSizeKeepsMinimumAndMaximumAroundIt) {
  // Never given a parent, so no window is created and the sizes are tested on the component alone.
  RecordingChild fresh;
  fresh.setPreferredSize(200, 80);
  EXPECT_EQ(fresh.getMinimumSize()->width, 0);
  EXPECT_EQ(fresh.getMinimumSize()->height, 0);
  EXPECT_EQ(fresh.getPreferredSize()->width, 200);
  EXPECT_EQ(fresh.getPreferredSize()->height, 80);
  EXPECT_EQ(fresh.getMaximumSize()->width, Component::MAXIMUM_EXTENT);

  // The getters return the live dimensions, so these writes change the component. A minimum width
  // of 300 lies above the next preferred width of 250, and a maximum height of 50 lies below the
  // next preferred height of 60. The preferred size wins: the minimum drops to 250 and the maximum
  // rises to 60.
  fresh.getMinimumSize()->width = 300;
  fresh.getMaximumSize()->height = 50;
  fresh.setPreferredSize(250, 60);
  EXPECT_EQ(fresh.getMinimumSize()->width, 250);
  EXPECT_EQ(fresh.getMaximumSize()->height, 60);
}
