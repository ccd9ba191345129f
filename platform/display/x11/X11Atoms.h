/*
 * Keeps the server's numbers for atom names in plain fields, so that events and requests can be
 * matched by comparing integers.
 */
#pragma once
// The atoms the backend uses, interned in one round trip when the connection opens.

#include <X11/Xlib.h>

namespace platform {

struct X11Atoms {
  explicit X11Atoms(::Display* display);

  // The fields have no initial values; each gets its atom only through the constructor's two
  // lists.
  Atom wmProtocols;
  Atom wmDeleteWindow;
  Atom wmTakeFocus;
  Atom netWmName;
  Atom netWmIconName;
  Atom netWmIcon;
  Atom netWmPid;
  Atom netWmWindowType;
  Atom netWmWindowTypeNormal;
  Atom netWmWindowTypeDialog;
  Atom netWmWindowTypePopupMenu;
  Atom netWmState;
  Atom netWmStateModal;
  Atom netWmPing;
  Atom netWmStateMaximizedVert;
  Atom netWmStateMaximizedHorz;
  Atom netWmMoveResize;
  Atom netWorkArea;
  Atom netCurrentDesktop;
  Atom netSupportingWmCheck;
  Atom wmState;
  Atom wmChangeState;
  Atom motifWmHints;
  Atom utf8String;
  Atom textPlainUtf8;
  Atom text;
  Atom targets;
  Atom multiple;
  Atom timestamp;
  Atom incr;
  Atom atomPair;
  Atom clipboard;
  Atom clipboardManager;
  Atom saveTargets;
  // Used on the clipboard's own window, for reading the server time and for receiving text back
  // from a clipboard manager.
  Atom transferProperty;
};

} // namespace platform
