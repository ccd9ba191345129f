/*
 * Remembers one component per region and turns their sizes into positions, counting only the
 * visible ones. layoutContainer gets the wanted size from preferredLayoutSize; where the client
 * area is smaller, shrinkSides and share work out what each side gives up before place sets the
 * bounds. The layout owns its three Dimension objects but not the components. It hands those same
 * objects out, so a caller must read a minimum or preferred size before asking for it again.
 */
#include "ui/BorderLayout.h"

#include <algorithm>

#include "lang/IllegalArgumentException.h"
#include "ui/Container.h"
#include "ui/Dimension.h"
#include "ui/Insets.h"
#include "ui/Rectangle.h"

namespace tamsa {

namespace {
constexpr int maximumExtent = 16384;
}

BorderLayout::BorderLayout() : BorderLayout(0, 0) {}

BorderLayout::BorderLayout(int hgap, int vgap)
    : m_hgap(hgap), m_vgap(vgap), m_north(nullptr), m_west(nullptr), m_east(nullptr), m_south(nullptr),
      m_center(nullptr), m_minimum(new Dimension(0, 0)), m_preferred(new Dimension(0, 0)),
      m_maximum(new Dimension(maximumExtent, maximumExtent)) {}

BorderLayout::~BorderLayout() {
  delete m_minimum;
  delete m_preferred;
  delete m_maximum;
}

// The constraint is compared by address, so an object that is not one of the five constants is
// refused. A second component for a region replaces the first without notice. The exception is
// thrown as a pointer and must be caught as one.
void BorderLayout::addLayoutComponent(Component* component, Object* constraint) {
  if (constraint == CENTER) {
    m_center = component;
  } else if (constraint == NORTH) {
    m_north = component;
  } else if (constraint == SOUTH) {
    m_south = component;
  } else if (constraint == EAST) {
    m_east = component;
  } else if (constraint == WEST) {
    m_west = component;
  } else {
    throw new IllegalArgumentException("can't add to layout");
  }
}

// Empties the first region that holds this very component; one that holds no region changes
// nothing.
void BorderLayout::removeLayoutComponent(Component* component) {
  if (component == m_center) {
    m_center = nullptr;
  } else if (component == m_north) {
    m_north = nullptr;
  } else if (component == m_south) {
    m_south = nullptr;
  } else if (component == m_east) {
    m_east = nullptr;
  } else if (component == m_west) {
    m_west = nullptr;
  }
}

Dimension* BorderLayout::minimumLayoutSize(Container* container) {
  return layoutSize(container, Kind::minimum, m_minimum);
}

Dimension* BorderLayout::preferredLayoutSize(Container* container) {
  return layoutSize(container, Kind::preferred, m_preferred);
}

Dimension* BorderLayout::maximumLayoutSize(Container*) { return m_maximum; }

bool BorderLayout::isPresent(Component* component) { return component != nullptr && component->isVisible(); }

// An absent or hidden component answers with the shared ZERO_SIZE, so layoutSize can add up all
// five regions without a null check. The result must only be read.
Dimension* BorderLayout::regionSize(Component* component, Kind kind) {
  if (!isPresent(component)) {
    return ZERO_SIZE;
  }
  return kind == Kind::minimum ? component->getMinimumSize() : component->getPreferredSize();
}

int BorderLayout::extent(Dimension* size, Axis axis) { return axis == Axis::horizontal ? size->width : size->height; }

Dimension* BorderLayout::layoutSize(Container* container, Kind kind, Dimension* result) {
  // Read each answer at once: a child's size getter may hand out an object it reuses.
  Dimension* size = regionSize(m_north, kind);
  const int northWidth = size->width;
  const int northHeight = size->height;
  size = regionSize(m_south, kind);
  const int southWidth = size->width;
  const int southHeight = size->height;
  size = regionSize(m_east, kind);
  const int eastWidth = size->width;
  const int eastHeight = size->height;
  size = regionSize(m_west, kind);
  const int westWidth = size->width;
  const int westHeight = size->height;
  size = regionSize(m_center, kind);
  const int centerWidth = size->width;
  const int centerHeight = size->height;

  const int middleCount = int{isPresent(m_west)} + int{isPresent(m_east)} + int{isPresent(m_center)};
  // Absent regions add 0, and a gap counts only between present ones: west 50 and center 100 with
  // hgap 5 and no east give 50 + 100 + 0 + 5 = 155.
  int middleWidth = westWidth + centerWidth + eastWidth;
  if (middleCount > 1) {
    middleWidth += (middleCount - 1) * m_hgap;
  }
  const int width = std::max({northWidth, middleWidth, southWidth});

  int height = std::max({centerHeight, westHeight, eastHeight}) + northHeight + southHeight;
  // West, center and east together make one row, so there are at most three rows and two vertical
  // gaps.
  const int rowCount = int{middleCount > 0} + int{isPresent(m_north)} + int{isPresent(m_south)};
  if (rowCount > 1) {
    height += (rowCount - 1) * m_vgap;
  }

  Insets* insets = container->getInsets();
  result->width = width + insets->left + insets->right;
  result->height = height + insets->top + insets->bottom;
  return result;
}

// Splits a negative shortfall in proportion to each component's slack, its preferred minus its
// minimum extent. A share is an amount to add to the preferred extent, so a negative one shrinks.
// count may be at most 3, the size of the local arrays.
void BorderLayout::share(int shortfall, Component* const* components, int* shares, int count, Axis axis) {
  int slacks[3];
  int minimums[3];
  int preferreds[3];
  int total = 0;
  for (int i = 0; i < count; ++i) {
    preferreds[i] = extent(components[i]->getPreferredSize(), axis);
    minimums[i] = extent(components[i]->getMinimumSize(), axis);
    slacks[i] = preferreds[i] - minimums[i];
    total += slacks[i];
  }
  if (total == 0) {
    for (int i = 0; i < count; ++i) {
      shares[i] = preferreds[i] < minimums[i] ? minimums[i] - preferreds[i] : 0;
    }
  } else {
    // With a shortfall of -10 and slacks of 20, 10 and 10 the ratio is 0.25 and the shares are -5,
    // -2 and -2. Their sum, -9, is above -10, so the last step makes them -6, -3 and -3.
    const double ratio = static_cast<double>(-shortfall) / total;
    for (int i = 0; i < count; ++i) {
      shares[i] = -static_cast<int>(slacks[i] * ratio);
    }
  }
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    sum += shares[i];
  }
  // Truncation left part of the shortfall unshared: everyone gives one pixel more.
  if (sum > shortfall) {
    for (int i = 0; i < count; ++i) {
      shares[i] -= 1;
    }
  }
}

// A visible center takes part in the sharing, so the sides do not bear the whole shortfall, but
// its own share is dropped: layoutContainer gives it whatever the sides leave. A side without
// center or partner takes the full shortfall. The output of an absent side is not written, so the
// caller must set both to 0 first.
void BorderLayout::shrinkSides(int shortfall, Component* first, Component* second, Axis axis, int* firstShrink,
                               int* secondShrink) {
  const bool hasFirst = isPresent(first);
  const bool hasSecond = isPresent(second);
  const bool hasCenter = isPresent(m_center);
  int shares[3] = {0, 0, 0};
  if (hasCenter && hasFirst && hasSecond) {
    Component* const components[3] = {first, second, m_center};
    share(shortfall, components, shares, 3, axis);
    *firstShrink = shares[0];
    *secondShrink = shares[1];
  } else if (hasCenter && (hasFirst || hasSecond)) {
    Component* const components[2] = {hasFirst ? first : second, m_center};
    share(shortfall, components, shares, 2, axis);
    *(hasFirst ? firstShrink : secondShrink) = shares[0];
  } else if (hasFirst && hasSecond) {
    Component* const components[2] = {first, second};
    share(shortfall, components, shares, 2, axis);
    *firstShrink = shares[0];
    *secondShrink = shares[1];
  } else if (hasFirst || hasSecond) {
    *(hasFirst ? firstShrink : secondShrink) = shortfall;
  }
}

void BorderLayout::place(Component* component, int x, int y, int width, int height) {
  Dimension* maximum = component->getMaximumSize();
  const int maximumWidth = maximum->width;
  const int maximumHeight = maximum->height;
  // A region larger than the component's maximum centres it: width 300 and maximum 100 give dx
  // 100, so x moves by 100 and the width becomes 100. A negative dx or dy keeps the region's full
  // extent.
  const int dx = (width - maximumWidth) / 2;
  const int dy = (height - maximumHeight) / 2;
  if (dx >= 0) {
    x += dx;
    width = maximumWidth;
  }
  if (dy >= 0) {
    y += dy;
    height = maximumHeight;
  }
  component->setBounds(x, y, width, height);
}

void BorderLayout::layoutContainer(Container* container) {
  Rectangle* size = container->getClientSize();
  const int width = size->width;
  const int height = size->height;
  Insets* insets = container->getInsets();
  int top = insets->top;
  int bottom = height - insets->bottom;
  int left = insets->left;
  int right = width - insets->right;

  const bool hasNorth = isPresent(m_north);
  const bool hasSouth = isPresent(m_south);
  const bool hasEast = isPresent(m_east);
  const bool hasWest = isPresent(m_west);
  const bool hasCenter = isPresent(m_center);
  const int gapWestCenter = hasWest && hasCenter ? m_hgap : 0;
  const int gapCenterEast = hasCenter && hasEast ? m_hgap : 0;
  const int gapNorthCenter = hasNorth && hasCenter ? m_vgap : 0;
  const int gapCenterSouth = hasCenter && hasSouth ? m_vgap : 0;

  // This size already includes the insets, so it compares directly with the whole client area.
  Dimension* preferred = preferredLayoutSize(container);
  const int horizontalShortfall = width - preferred->width;
  const int verticalShortfall = height - preferred->height;
  int westShrink = 0;
  int eastShrink = 0;
  if (horizontalShortfall < 0) {
    shrinkSides(horizontalShortfall, m_west, m_east, Axis::horizontal, &westShrink, &eastShrink);
  }
  int northShrink = 0;
  int southShrink = 0;
  if (verticalShortfall < 0) {
    shrinkSides(verticalShortfall, m_north, m_south, Axis::vertical, &northShrink, &southShrink);
  }

  // The order decides who gets the corners: north and south span the full width, then east and
  // west get the height left between them. Each step moves an edge inward, so center, which fills
  // the rest, must come last.
  if (hasNorth) {
    const int h = m_north->getPreferredSize()->height + northShrink;
    place(m_north, left, top, right - left, h);
    top += h + gapNorthCenter;
  }
  if (hasSouth) {
    const int h = m_south->getPreferredSize()->height + southShrink;
    place(m_south, left, bottom - h, right - left, h);
    bottom -= h + gapCenterSouth;
  }
  if (hasEast) {
    const int w = m_east->getPreferredSize()->width + eastShrink;
    place(m_east, right - w, top, w, bottom - top);
    right -= w + gapCenterEast;
  }
  if (hasWest) {
    const int w = m_west->getPreferredSize()->width + westShrink;
    place(m_west, left, top, w, bottom - top);
    left += w + gapWestCenter;
  }
  if (hasCenter) {
    place(m_center, left, top, right - left, bottom - top);
  }
}

} // namespace tamsa
