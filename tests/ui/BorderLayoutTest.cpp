/*
 * Checks where BorderLayout puts children, which sizes it reports, and how it takes and drops
 * them. SizedComponent stands in for real children: it has fixed preferred, minimum and maximum
 * sizes and stores the bounds the layout gives it, so results can be compared without native child
 * windows. A test sets a layout on a window, adds children under constraints, sizes the window and
 * calls doLayout, then reads placed. The table-driven test does this for a list of cases with
 * worked-out bounds; the others look at single rules.
 */
#include "ui/BorderLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "HeadlessDisplay.h"
#include "lang/IllegalArgumentException.h"
#include "ui/Dimension.h"
#include "ui/Insets.h"
#include "ui/Rectangle.h"
#include "ui/Window.h"

using tamsa::BorderLayout;
using tamsa::Component;
using tamsa::Object;

namespace {

struct Bounds {
  int x;
  int y;
  int width;
  int height;
  bool operator==(const Bounds&) const = default;
};

// Lets GoogleTest print the four numbers when a comparison fails. It has to be in the namespace of
// Bounds to be found.
std::ostream& operator<<(std::ostream& out, const Bounds& b) {
  return out << "(" << b.x << ", " << b.y << ", " << b.width << ", " << b.height << ")";
}

// What placed holds until the layout calls setBounds; no expected bounds in these tests have a
// negative size.
constexpr Bounds notPlaced{-1, -1, -1, -1};

// A child without a native window that remembers where the layout put it.
class SizedComponent : public Component {
public:
  SizedComponent(int preferredWidth, int preferredHeight, int minimumWidth, int minimumHeight, int maximumWidth,
                 int maximumHeight) {
    setPreferredSize(preferredWidth, preferredHeight);
    // The getters return pointers to the component's own sizes, so writing through them changes
    // the component.
    getMinimumSize()->width = minimumWidth;
    getMinimumSize()->height = minimumHeight;
    getMaximumSize()->width = maximumWidth;
    getMaximumSize()->height = maximumHeight;
  }
  // Makes no native window, so that a child can be added and laid out as a plain record of sizes.
  int create() override { return 0; }
  int setBounds(int x, int y, int width, int height) override {
    placed = Bounds{x, y, width, height};
    return 1;
  }
  Bounds placed = notPlaced;
};

// A borderless top-level window, so that its client area is exactly the size given.
class PopupWindow : public tamsa::Window {
public:
  PopupWindow() : Window(nullptr, 0, WS_POPUP) {}
};

// A borderless child window: unlike a top-level one, the window manager does not hold it to the
// minimum size its layout reports, so the tests can make it smaller than that.
class ChildWindow : public tamsa::Window {
public:
  explicit ChildWindow(tamsa::Window* host) : Window(host, 0, WS_CHILD) {}
};

// One child of a case: where it is added, its three sizes, and the bounds it must end up with.
struct Region {
  Object* const* constraint;
  int preferredWidth, preferredHeight;
  int minimumWidth, minimumHeight;
  int maximumWidth, maximumHeight;
  Bounds expected;
};

// One row of the table: the gaps, the insets, the client size and the children in the order they
// are added.
struct LayoutCase {
  const char* name;
  int hgap, vgap;
  tamsa::Insets insets;
  int clientWidth, clientHeight;
  std::vector<Region> regions;
};

// Used as a maximum that does not limit the child.
constexpr int big = Component::MAXIMUM_EXTENT;
// These hold the addresses of the constraints, not their values, which may not be set yet while
// this file's own constants are initialized. A test reads the value when it adds the child.
Object* const* const north = &BorderLayout::NORTH;
Object* const* const south = &BorderLayout::SOUTH;
Object* const* const east = &BorderLayout::EAST;
Object* const* const west = &BorderLayout::WEST;
Object* const* const center = &BorderLayout::CENTER;

class BorderLayoutTest : public HeadlessDisplayTest {};

} // namespace

// A shortfall is divided by slack, which is preferred minus minimum size. For preferred widths 100
// and 50 in 110 pixels it is -40; slacks of 60 and 20 give west 100 - 30 = 70 and east 50 - 10 =
// 40. With a center, its slack counts too: -100 over 50, 50 and 100 takes 25 from each side. Where
// truncation leaves a rest, each side loses one more pixel: 15 pixels for 10 and 10 with slack 2
// each give 10 - 2 - 1 = 7, and one pixel stays empty between them.
TEST_F(BorderLayoutTest, PlacesRegionsByTheExactArithmetic) {
  // Insets are top, left, bottom, right: {1, 2, 3, 4} in 100 by 50 leaves 94 by 46 at (2, 1). With
  // gaps of 5 and 3 the center starts at x 30 + 5 = 35 and y 20 + 3 = 23, and is 200 - 30 - 40 -
  // 10 = 120 wide. A center held to its maximum is centred with truncation: (101 - 50) / 2 = 25
  // and (61 - 20) / 2 = 20. Without slack the sides overlap: both are 9 wide in 15 pixels, so east
  // starts at 6.
  const LayoutCase cases[] = {
      {"center alone fills the client area",
       0,
       0,
       {0, 0, 0, 0},
       300,
       100,
       {{center, 200, 80, 0, 0, big, big, {0, 0, 300, 100}}}},
      {"center alone, narrower than preferred: no shrink",
       0,
       0,
       {0, 0, 0, 0},
       100,
       50,
       {{center, 200, 80, 0, 0, big, big, {0, 0, 100, 50}}}},
      {"insets are kept free", 0, 0, {1, 2, 3, 4}, 100, 50, {{center, 200, 80, 0, 0, big, big, {2, 1, 94, 46}}}},
      {"two sides share a shortfall of -40 by slack 60:20",
       0,
       0,
       {0, 0, 0, 0},
       110,
       20,
       {{west, 100, 10, 40, 10, big, big, {0, 0, 70, 20}}, {east, 50, 10, 30, 10, big, big, {70, 0, 40, 20}}}},
      // Ratio 5 / 2: shares -2 each, then -3 each, beyond the slack of 1.
      {"shares are not limited by the slack",
       0,
       0,
       {0, 0, 0, 0},
       15,
       20,
       {{west, 10, 10, 9, 10, big, big, {0, 0, 7, 20}}, {east, 10, 10, 9, 10, big, big, {8, 0, 7, 20}}}},
      {"a larger shortfall makes the sides smaller than their minimum",
       0,
       0,
       {0, 0, 0, 0},
       4,
       20,
       {{west, 10, 10, 9, 10, big, big, {0, 0, 2, 20}}, {east, 10, 10, 9, 10, big, big, {2, 0, 2, 20}}}},
      {"truncated shares give one pixel more each",
       0,
       0,
       {0, 0, 0, 0},
       15,
       20,
       {{west, 10, 10, 8, 10, big, big, {0, 0, 7, 20}}, {east, 10, 10, 8, 10, big, big, {8, 0, 7, 20}}}},
      {"no slack at all: the one-pixel step still applies",
       0,
       0,
       {0, 0, 0, 0},
       15,
       20,
       {{west, 10, 10, 10, 10, big, big, {0, 0, 9, 20}}, {east, 10, 10, 10, 10, big, big, {6, 0, 9, 20}}}},
      {"three-way share: the center takes what is left",
       0,
       0,
       {0, 0, 0, 0},
       200,
       20,
       {{west, 100, 10, 50, 10, big, big, {0, 0, 75, 20}},
        {east, 100, 10, 50, 10, big, big, {125, 0, 75, 20}},
        {center, 100, 10, 0, 10, big, big, {75, 0, 50, 20}}}},
      {"one side with the center: the side takes its share",
       0,
       0,
       {0, 0, 0, 0},
       100,
       20,
       {{east, 100, 10, 50, 10, big, big, {50, 0, 50, 20}}, {center, 100, 10, 50, 10, big, big, {0, 0, 50, 20}}}},
      {"one side alone takes the whole vertical shortfall",
       0,
       0,
       {0, 0, 0, 0},
       50,
       20,
       {{north, 10, 30, 0, 0, big, big, {0, 0, 50, 20}}}},
      {"gaps between the center and each neighbour",
       5,
       3,
       {0, 0, 0, 0},
       200,
       100,
       {{north, 10, 20, 0, 0, big, big, {0, 0, 200, 20}},
        {south, 10, 10, 0, 0, big, big, {0, 90, 200, 10}},
        {east, 40, 10, 0, 0, big, big, {160, 23, 40, 64}},
        {west, 30, 10, 0, 0, big, big, {0, 23, 30, 64}},
        {center, 50, 30, 0, 0, big, big, {35, 23, 120, 64}}}},
      {"no gap where the center is absent",
       5,
       3,
       {0, 0, 0, 0},
       100,
       50,
       {{north, 10, 20, 0, 0, big, big, {0, 0, 100, 20}}, {west, 30, 10, 0, 0, big, big, {0, 20, 30, 30}}}},
      {"centred at the maximum size, odd sizes truncated",
       0,
       0,
       {0, 0, 0, 0},
       101,
       61,
       {{center, 10, 10, 0, 0, 50, 20, {25, 20, 50, 20}}}},
      {"centred on one axis only", 0, 0, {0, 0, 0, 0}, 100, 60, {{center, 10, 10, 0, 0, 50, big, {25, 0, 50, 60}}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    PopupWindow host;
    host.setSize(400, 300);
    auto window = std::make_unique<ChildWindow>(&host);
    window->setLayout(new BorderLayout(c.hgap, c.vgap));
    *window->getInsets() = c.insets;
    // Kept in the order of c.regions, so that one index finds both a child and its expected
    // bounds.
    std::vector<SizedComponent*> children;
    for (const Region& region : c.regions) {
      auto* child = new SizedComponent(region.preferredWidth, region.preferredHeight, region.minimumWidth,
                                       region.minimumHeight, region.maximumWidth, region.maximumHeight);
      window->add(child, *region.constraint);
      children.push_back(child);
    }
    window->setSize(c.clientWidth, c.clientHeight);
    // Checked before the layout runs: with another client size all the expected bounds would be
    // wrong for a reason that has nothing to do with the layout.
    ASSERT_EQ(window->getClientSize()->width, c.clientWidth);
    ASSERT_EQ(window->getClientSize()->height, c.clientHeight);
    window->doLayout();
    for (size_t i = 0; i < children.size(); ++i) {
      EXPECT_EQ(children[i]->placed, c.regions[i].expected) << "region " << i;
    }
  }
}

TEST_F(BorderLayoutTest, LayoutSizesCountGapsBetweenPresentNeighboursAndInsets) {
  auto window = std::make_unique<PopupWindow>();
  auto* layout = new BorderLayout(5, 3);
  window->setLayout(layout);
  *window->getInsets() = tamsa::Insets(1, 2, 3, 4);
  window->add(new SizedComponent(10, 20, 1, 2, big, big), BorderLayout::NORTH);
  window->add(new SizedComponent(30, 10, 3, 4, big, big), BorderLayout::WEST);
  window->add(new SizedComponent(50, 30, 5, 6, big, big), BorderLayout::CENTER);

  tamsa::Dimension* preferred = window->getPreferredSize();
  // Compares pointers: the window hands out the very Dimension the layout returns, not a copy.
  EXPECT_EQ(preferred, layout->preferredLayoutSize(window.get()));
  // Width: west 30 + center 50 + one gap; height: the taller of west and center, plus north, plus one gap.
  EXPECT_EQ(preferred->width, 30 + 50 + 5 + 2 + 4);
  EXPECT_EQ(preferred->height, 30 + 20 + 3 + 1 + 3);
  // The same sums with the minimum sizes: west 3 and center 5 with one gap and the side insets
  // give 19, and the taller center's 6 with north's 2, one gap and the other insets gives 15.
  tamsa::Dimension* minimum = window->getMinimumSize();
  EXPECT_EQ(minimum->width, 3 + 5 + 5 + 2 + 4);
  EXPECT_EQ(minimum->height, 6 + 2 + 3 + 1 + 3);
  // The maximum stays at the limit; gaps and insets are not added on top of it.
  EXPECT_EQ(window->getMaximumSize()->width, big);
  EXPECT_EQ(window->getMaximumSize()->height, big);
}

TEST_F(BorderLayoutTest, ASecondComponentAtTheSameConstraintReplacesTheFirst) {
  auto window = std::make_unique<PopupWindow>();
  window->setLayout(new BorderLayout());
  auto* first = new SizedComponent(10, 10, 0, 0, big, big);
  auto* second = new SizedComponent(10, 10, 0, 0, big, big);
  window->add(first, BorderLayout::CENTER);
  window->add(second, BorderLayout::CENTER);
  window->setSize(40, 30);
  window->doLayout();
  EXPECT_EQ(second->placed, (Bounds{0, 0, 40, 30}));
  // The first child has lost its region and gets no bounds, yet it is still a child of the window,
  // at its old index.
  EXPECT_EQ(first->placed, notPlaced);
  EXPECT_EQ(window->getComponent(0), first);
  EXPECT_EQ(window->getComponent(1), second);
}

TEST_F(BorderLayoutTest, AnUnknownConstraintIsRefusedBeforeTheChildIsAttached) {
  auto window = std::make_unique<PopupWindow>();
  window->setLayout(new BorderLayout());
  Object unknown;
  // The cast is needed because the elements of the list must have one type. Both a foreign object
  // and null have to be refused.
  for (Object* constraint : {&unknown, static_cast<Object*>(nullptr)}) {
    // The test keeps ownership, since an add that is refused does not attach the child to the
    // window.
    auto child = std::make_unique<SizedComponent>(10, 10, 0, 0, big, big);
    try {
      window->add(child.get(), constraint);
      FAIL() << "add accepted the constraint";
    } catch (tamsa::IllegalArgumentException* caught) {
      std::unique_ptr<tamsa::IllegalArgumentException> owned(caught);
      EXPECT_STREQ(owned->getMessage(), "can't add to layout");
      EXPECT_EQ(owned->getCode(), -1);
    }
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_FALSE(child->isVisible());
    // Asking an empty window for its first child gives null.
    EXPECT_EQ(window->getComponent(0), nullptr);
  }
}

TEST_F(BorderLayoutTest, RemovingEmptiesOnlyTheRegionHoldingTheComponent) {
  auto window = std::make_unique<PopupWindow>();
  auto* layout = new BorderLayout();
  window->setLayout(layout);
  auto* side = new SizedComponent(20, 10, 0, 0, big, big);
  auto* middle = new SizedComponent(10, 10, 0, 0, big, big);
  window->add(side, BorderLayout::WEST);
  window->add(middle, BorderLayout::CENTER);
  // Called on the layout directly, so only the region is emptied.
  layout->removeLayoutComponent(side);
  SizedComponent stranger(1, 1, 0, 0, big, big);
  // Was never added, so its removal must leave the center where it is.
  layout->removeLayoutComponent(&stranger);
  window->setSize(60, 20);
  window->doLayout();
  // The center gets the full width of 60; had west kept its region, the center would start to the
  // right of its 20 pixels.
  EXPECT_EQ(middle->placed, (Bounds{0, 0, 60, 20}));
}
