#pragma once
// A Component that owns child components, margins and a layout manager. Its message table sits in
// front of the Component's: a resize lays the children out again, and the notifications a child
// control sends to its parent (WM_NOTIFY, WM_COMMAND, WM_DRAWITEM) go back to the child's own
// handleMessage. Window thread only.

#include "ui/Component.h"

namespace tamsa {

class Insets;
class LayoutManager;
class SlotList;

class Container : public Component {
public:
  Container();
  // Deletes every child, the layout manager and the margins.
  ~Container() override;

  // Used only for a container without a native window of its own: takes its sizes from the
  // layout and sizes itself to the minimum.
  int create() override;
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Resizes, then lays the children out.
  int setSize(int width, int height) override;
  Dimension* getMinimumSize() override;
  Dimension* getPreferredSize() override;
  Dimension* getMaximumSize() override;
  // The focus operations pass up to the Window, which keeps the focus list.
  virtual void addFocusable(Component* component);
  virtual void removeFocusable(Component* component);
  virtual void transferFocus(Component* component, bool forward);

  // Enters the child in the layout under the constraint, attaches it (making its native window if
  // it has none), shows it and keeps it; answers its index in the child list. The container owns
  // the child from then on. A constraint the layout does not know throws before anything changes.
  int add(Component* child, Object* constraint);
  // Takes ownership of the layout manager, deleting the one set before; null for none.
  void setLayout(LayoutManager* layout);
  LayoutManager* getLayout() const { return m_layout; }
  void doLayout();
  Insets* getInsets() const { return m_insets; }
  // The child at index in the child list, or null.
  Component* getComponent(int index) const;

private:
  // The child bound to the native window a notification names, or null when it is none.
  Component* notificationTarget(HWND child);

  Insets* m_insets;
  SlotList* m_children;
  LayoutManager* m_layout;
};

} // namespace tamsa
