#pragma once
// One top-level X window showing a window's client area: an application window, a dialog that is
// transient for its owner, or an override-redirect popup menu that takes the pointer and keyboard
// while it is shown. It keeps a copy of every pixel presented (X11Image), so that an Expose is
// repainted from here without asking the window manager. Backend thread only.

#include "platform/display/Display.h"
#include "platform/display/x11/X11Atoms.h"
#include "platform/display/x11/X11Image.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

class X11Surface {
public:
  // owner is the owner's X window for a dialog or a menu, or None. useSharedMemory: the server
  // offers MIT-SHM.
  X11Surface(::Display* display, const X11Atoms& atoms, const SurfaceSetup& setup, Window owner, bool useSharedMemory);
  ~X11Surface();
  X11Surface(const X11Surface&) = delete;
  X11Surface& operator=(const X11Surface&) = delete;

  Window window() const { return m_window; }
  SurfaceKind kind() const { return m_kind; }
  Window owner() const { return m_owner; }
  int width() const { return m_image.width(); }
  int height() const { return m_image.height(); }
  bool isShown() const { return m_shown; }

  void show();
  void hide();
  void place(const RECT& client);
  void setTitle(std::string_view utf8);
  // argb: 0xAARRGGBB pixels with a stride, as the window's icon.
  void setIcon(int width, int height, const std::vector<std::uint32_t>& argb);
  // Copies a rectangle of 0x00RRGGBB pixels (`pixels` is `area`'s width wide) to the screen.
  void present(const RECT& area, const std::vector<std::uint32_t>& pixels);
  // Puts a part of the kept copy on the screen again. Parts never presented show the button face
  // colour until the window manager presents them.
  void repaint(const RECT& area);

  // What the server says about the window. ConfigureNotify: true when the client size changed
  // (the new size is then width() and height()).
  bool configured(const XConfigureEvent& event);
  // The screen position of the client area as far as the server has told it.
  POINT position() const { return m_position; }
  // Asks the server where the client area lies on the screen: a window manager's frame moves it
  // without telling the client, and some (Xwayland's) never send a synthetic ConfigureNotify.
  void locate();
  // An input event's root and window coordinates tell the same.
  void learnOrigin(int x, int y) { m_position = {x, y}; }
  // A dialog mapped while its owner has the keyboard takes it over, as with no desktop window
  // manager nobody else would give it to the dialog. True when the surface had been minimized with
  // no window manager and another client mapped it again (it is then shown as normal).
  bool mapped();

  // The state that the window manager's WM_STATE and _NET_WM_STATE now give; true when it changed.
  bool readState();
  SurfaceState state() const { return m_state; }
  // Asks the window manager (managed) or, with none, does what can be done alone: minimizing
  // unmaps the window until it is restored or another client maps it.
  void requestState(SurfaceState state, bool managed);
  // Starts a keyboard move or size driven by the window manager.
  void beginMoveOrSize(bool size);
  // The window was destroyed by someone else: the destructor leaves it alone.
  void forgetWindow() { m_destroyed = true; }

private:
  void grabInput();

  ::Display* m_display;
  const X11Atoms& m_atoms;
  SurfaceKind m_kind;
  Window m_owner;
  Window m_window = None;
  GC m_gc = nullptr;
  POINT m_position;
  bool m_shown = false;
  bool m_grabbed = false;
  bool m_destroyed = false;
  bool m_unmappedAsMinimized = false;
  SurfaceState m_state = SurfaceState::Normal;
  X11Image m_image; // the size of the window
};

} // namespace platform
