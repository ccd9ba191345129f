#pragma once
// The interface through which a Container hands its size questions and the placing of its children
// to a layout manager. The container owns its layout manager and deletes it through this interface.

#include "lang/Interface.h"

namespace tamsa {

class Component;
class Container;
class Dimension;
class Object;

class LayoutManager : public Interface {
public:
  ~LayoutManager() override = default;
  virtual void addLayoutComponent(Component* component, Object* constraint) = 0;
  virtual void removeLayoutComponent(Component* component) = 0;
  // The answers are the layout's own objects: read them before asking again.
  virtual Dimension* minimumLayoutSize(Container* container) = 0;
  virtual Dimension* preferredLayoutSize(Container* container) = 0;
  virtual Dimension* maximumLayoutSize(Container* container) = 0;
  virtual void layoutContainer(Container* container) = 0;
};

} // namespace tamsa
