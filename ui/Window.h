#pragma once
// A Container with a top-level (or owned) native window of the toolkit's own class "tamsa-Window".
// Its message table sits in front of the container's: it answers the window manager's size limits
// from the layout, and hides the window on WM_CLOSE instead of destroying it. It keeps the focus
// list of its descendants. Window thread only.

#include "ui/Container.h"

namespace tamsa {

class SlotList;

class Window : public Container {
public:
  // Registers the class (once per process) and creates the native window, hidden; throws
  // Exception "window regist error", "can't register" or "Component::setWindow hWnd == null"
  // (code -1) when that fails.
  Window(Container* parent, DWORD extendedStyle, DWORD style);
  // Destroys the native window (harmless when it is gone already), then the children.
  ~Window() override;

  int create() override;
  LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Positions and sizes are those of the whole native window, frame included.
  int setLocation(int x, int y) override;
  int setSize(int width, int height) override;
  void addFocusable(Component* component) override;
  void removeFocusable(Component* component) override;
  void transferFocus(Component* component, bool forward) override;
  // The non-client size that WM_GETMINMAXINFO adds to the layout's sizes.
  virtual int getFrameHeight();
  virtual int getFrameWidth();

  const char* getClassName() const { return m_className; }

private:
  const char* m_className;
  DWORD m_extendedStyle;
  DWORD m_style;
  SlotList* m_focusList;
  bool m_alwaysOnTop;
};

// Registers the window class "tamsa-<suffix>" with the default window procedure, unless this
// process registered it before, and answers its name (owned by registeredClassNames). Throws
// Exception "window regist error" (code -1) when someone else registered that class, and
// "can't register" when the window manager refuses it. Any thread.
const char* registerWindowClass(const char* suffix, UINT classStyle, HICON icon, HCURSOR cursor, HBRUSH background);

} // namespace tamsa
