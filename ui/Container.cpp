/*
 * Places and owns child components and passes messages between them and their native windows. A
 * layout manager, when set, answers the size questions and lays the children out on WM_SIZE and
 * after setSize; without one the sizes kept by Component apply. A child control's notification is
 * traced from its window handle back to its Component. Focus calls climb the parent chain until an
 * override handles them or no parent is left.
 */
#include "ui/Container.h"

#include "platform/api/User.h"
#include "ui/Dimension.h"
#include "ui/Insets.h"
#include "ui/LayoutManager.h"
#include "ui/SlotList.h"

namespace tamsa {

Container::Container() : m_insets(new Insets(0, 0, 0, 0)), m_children(new SlotList()), m_layout(nullptr) {}

Container::~Container() {
  const int last = m_children->lastIndex();
  // lastIndex is inclusive, and deleting a slot that reads as null does nothing.
  for (int index = 0; index <= last; ++index) {
    delete static_cast<Component*>(m_children->get(index));
  }
  delete m_children;
  delete m_layout;
  delete m_insets;
}

int Container::create() {
  if (m_layout != nullptr) {
    // The qualified calls reach the component's own Dimension objects; the overrides here would
    // answer the layout's objects and the copy would go nowhere.
    Dimension* minimum = Component::getMinimumSize();
    Dimension* layoutMinimum = m_layout->minimumLayoutSize(this);
    minimum->width = layoutMinimum->width;
    minimum->height = layoutMinimum->height;
    Dimension* preferred = Component::getPreferredSize();
    Dimension* layoutPreferred = m_layout->preferredLayoutSize(this);
    preferred->width = layoutPreferred->width;
    preferred->height = layoutPreferred->height;
    setSize(minimum->width, minimum->height);
  }
  return 0;
}

Component* Container::notificationTarget(HWND child) {
  Component* target = fromHandle(child);
  // A container naming itself would pass the message to itself for ever.
  return target == this ? nullptr : target;
}

LRESULT Container::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  Component* target = nullptr;
  switch (message) {
  case WM_SIZE:
    doLayout();
    return 0;
  case WM_DRAWITEM:
    if (lParam != 0) {
      target = notificationTarget(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem);
    }
    break;
  case WM_NOTIFY:
    if (lParam != 0) {
      target = notificationTarget(reinterpret_cast<const NMHDR*>(lParam)->hwndFrom);
    }
    break;
  case WM_COMMAND:
    // Here lParam is the control's handle itself, not a pointer to a record as in the two cases
    // above.
    target = notificationTarget(reinterpret_cast<HWND>(lParam));
    break;
  default:
    break;
  }
  if (target != nullptr) {
    return target->handleMessage(message, wParam, lParam);
  }
  return Component::handleMessage(message, wParam, lParam);
}

int Container::setSize(int width, int height) {
  const int result = Component::setSize(width, height);
  // A container without a native window gets no WM_SIZE, so the layout is run here as well.
  doLayout();
  return result;
}

Dimension* Container::getMinimumSize() {
  return m_layout != nullptr ? m_layout->minimumLayoutSize(this) : Component::getMinimumSize();
}

Dimension* Container::getPreferredSize() {
  return m_layout != nullptr ? m_layout->preferredLayoutSize(this) : Component::getPreferredSize();
}

Dimension* Container::getMaximumSize() {
  return m_layout != nullptr ? m_layout->maximumLayoutSize(this) : Component::getMaximumSize();
}

void Container::addFocusable(Component* component) {
  if (getParent() != nullptr) {
    getParent()->addFocusable(component);
  }
}

void Container::removeFocusable(Component* component) {
  if (getParent() != nullptr) {
    getParent()->removeFocusable(component);
  }
}

void Container::transferFocus(Component* component, bool forward) {
  if (getParent() != nullptr) {
    getParent()->transferFocus(component, forward);
  }
}

int Container::add(Component* child, Object* constraint) {
  if (m_layout != nullptr) {
    m_layout->addLayoutComponent(child, constraint);
  }
  if (child->isFocusTraversable()) {
    addFocusable(child);
  }
  // setParent comes before ShowWindow because it may have to make the native window whose handle
  // is shown.
  child->setParent(this);
  child->setVisible(true);
  ShowWindow(child->getHandle(), SW_SHOW);
  return m_children->add(child);
}

// Children added earlier are not entered in the new layout, and nothing moves until the next
// doLayout.
void Container::setLayout(LayoutManager* layout) {
  delete m_layout;
  m_layout = layout;
}

void Container::doLayout() {
  if (m_layout != nullptr) {
    m_layout->layoutContainer(this);
  }
}

Component* Container::getComponent(int index) const { return static_cast<Component*>(m_children->get(index)); }

} // namespace tamsa
