#pragma once
// Arranges up to five children of a Container in the regions north, south, east, west and center.
// The sides keep their preferred thickness and the center takes what is left; when the container is
// smaller than the preferred size, the sides give up space in proportion to their slack.
// Used on the window thread, by the container that owns the layout.

#include "lang/Object.h"
#include "ui/LayoutManager.h"

namespace tamsa {

class BorderLayout : public Object, public LayoutManager {
public:
  // The five constraints, recognised by identity. Made before the program entry runs.
  static Object* const NORTH;
  static Object* const SOUTH;
  static Object* const EAST;
  static Object* const WEST;
  static Object* const CENTER;
  // The size of every absent or invisible region.
  static Dimension* const ZERO_SIZE;

  BorderLayout();
  BorderLayout(int hgap, int vgap);
  ~BorderLayout() override;

  void addLayoutComponent(Component* component, Object* constraint) override;
  void removeLayoutComponent(Component* component) override;
  Dimension* minimumLayoutSize(Container* container) override;
  Dimension* preferredLayoutSize(Container* container) override;
  Dimension* maximumLayoutSize(Container* container) override;
  void layoutContainer(Container* container) override;

private:
  enum class Kind { minimum, preferred };
  enum class Axis { horizontal, vertical };

  static bool isPresent(Component* component);
  static Dimension* regionSize(Component* component, Kind kind);
  static int extent(Dimension* size, Axis axis);
  static void share(int shortfall, Component* const* components, int* shares, int count, Axis axis);
  static void place(Component* component, int x, int y, int width, int height);
  Dimension* layoutSize(Container* container, Kind kind, Dimension* result);
  // The shrink amounts of the two sides along one axis; first and second are west and east, or
  // north and south.
  void shrinkSides(int shortfall, Component* first, Component* second, Axis axis, int* firstShrink, int* secondShrink);

  int m_hgap;
  int m_vgap;
  Component* m_north;
  Component* m_west;
  Component* m_east;
  Component* m_south;
  Component* m_center;
  Dimension* m_minimum;
  Dimension* m_preferred;
  Dimension* m_maximum;
};

} // namespace tamsa
