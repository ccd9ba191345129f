#pragma once
// Operations shared by the window-manager sources that work on windows of the calling thread.

#include "platform/api/User.h"
#include "platform/user/ThreadQueue.h"
#include "platform/user/Window.h"

namespace platform {

// A display notification taken from the thread's input queue: close, resize, move, expose or the
// loss of the display.
void handleDisplayEvent(const InputEvent& event);

// Takes the next message for the calling thread as GetMessageA and PeekMessageA do, handling sent
// messages on the way. With `wait` false it returns false at once when nothing is there.
bool nextMessage(MSG& message, HWND filterWindow, UINT filterMin, UINT filterMax, bool remove, bool wait);

// Moves and sizes a window as SetWindowPos does. `fromDisplay` means the display made the change
// itself and needs no telling.
BOOL placeWindow(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags, bool fromDisplay);

// A top-level window's limits on its outer size: what WM_GETMINMAXINFO says, never beyond the
// display's work area.
MINMAXINFO sizeLimits(HWND window);

// Shows the part of a top-level window's buffer (client coordinates) on its surface.
void presentArea(HWND topLevel, const RECT& area);

// Shows what the thread's windows have painted since the last time.
void flushDamage(ThreadQueue& queue);

// Lets go of the device contexts still open on a window that is being destroyed.
void releaseContextsOf(HWND window);

// Invalidates a window and every child it overlaps (window manager lock held).
void invalidateLocked(Window& window, const RECT* area, bool erase);

// Sends WM_MOVE and WM_SIZE for what a WINDOWPOS says changed.
void sendSizeMessagesFor(HWND window, const WINDOWPOS& position);

// Tells the display the icon of a top-level window's surface; nothing for an unknown icon.
void showIconOn(HWND surface, HICON icon);

// Opens the system menu of a window (its top-level window's) at a screen point, or below the
// window's top-left corner when the point is (-1, -1), and runs it until it closes.
void openSystemMenu(HWND window, int x, int y);

} // namespace platform
