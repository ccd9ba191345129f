#pragma once
// The root of the component tree: one Component is bound to one native window, which it
// subclasses so that all the window's messages reach handleMessage; messages it does not consume go
// on to the procedure the window had before. Native windows belong to the window thread, so every
// operation here except sendMessage runs on it; sendMessage may be called from any thread.

#include "lang/Object.h"
#include "platform/api/Types.h"

namespace tamsa {

class Container;
class Dimension;
class DropEvent;
class Graphics;
class KeyEvent;
class MouseEvent;
class Rectangle;

class Component : public Object {
public:
  Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  ~Component() override;

  // Makes the native window, for components that make their own; called by setParent while the
  // component has none.
  virtual int create() = 0;
  // The base table: painting, erasing, keys, mouse and dropped files when switched on; everything
  // else goes to the previous procedure. Results are pointer-wide, as some messages answer handles.
  virtual LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  virtual void processKeyEvent(KeyEvent* event);
  virtual void processMouseEvent(MouseEvent* event);
  virtual void processDropEvent(DropEvent* event);
  virtual void paint(Graphics* graphics);
  virtual int setLocation(int x, int y);
  virtual int setSize(int width, int height);
  virtual int setBounds(int x, int y, int width, int height);
  // The answers are the component's (or its layout's) own objects: read them at once.
  virtual Dimension* getMinimumSize();
  virtual Dimension* getPreferredSize();
  virtual Dimension* getMaximumSize();
  virtual bool isFocusTraversable();

  // Binds the component to the native window and subclasses it; throws Exception
  // "Component::setWindow hWnd == null" (code -1) for the handle 0.
  LRESULT setWindow(HWND handle);
  HWND getHandle() const { return m_handle; }
  void setParent(Container* parent);
  Container* getParent() const { return m_parent; }
  // Sends with a time-out of 1000 ms; throws ApiException (the last error) when the window's
  // thread does not answer in time or the call fails.
  LRESULT sendMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Sets the preferred size and moves the minimum and maximum so that minimum <= preferred <=
  // maximum on each axis.
  void setPreferredSize(int width, int height);
  // The client area's size as width and height; x and y stay 0.
  Rectangle* getClientSize();
  bool isVisible() const { return m_visible; }
  void setVisible(bool visible) { m_visible = visible; }

  // The procedure every bound native window is subclassed with.
  static LRESULT sharedWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // The Component bound to a native window, or null for a window that is not bound.
  static Component* fromHandle(HWND window);

  static constexpr int MAXIMUM_EXTENT = 16384;
  static constexpr UINT SEND_TIMEOUT = 1000;

protected:
  // Passes the message to the procedure the window had before it was bound.
  LRESULT callPreviousProcedure(UINT message, WPARAM wParam, LPARAM lParam);
  // Switches for components that paint, erase, or take keys, the mouse or dropped files
  // themselves. Nothing in the toolkit turns them on.
  void enablePainting(bool enabled) { m_paintingEnabled = enabled; }
  void setEraseBackground(bool erase) { m_eraseBackground = erase; }
  void enableKeyEvents();
  void enableMouseEvents();
  // Takes effect when the component is bound to its native window.
  void enableDropEvents() { m_dropWanted = true; }
  void clearHandle() { m_handle = nullptr; }

private:
  void reportMouse(int kind, WPARAM wParam, LPARAM lParam);
  void receiveDrop(WPARAM dropHandle);
  void paintUpdate();

  HWND m_handle;
  Rectangle* m_clientSize;
  Container* m_parent;
  Dimension* m_minimumSize;
  Dimension* m_preferredSize;
  Dimension* m_maximumSize;
  WNDPROC m_previousProcedure;
  KeyEvent* m_keyEvent;
  MouseEvent* m_mouseEvent;
  DropEvent* m_dropEvent;
  bool m_dropWanted;
  bool m_paintingEnabled;
  bool m_eraseBackground;
  bool m_visible;
};

} // namespace tamsa
