/*
 * Fills the fields of X11Atoms with the atoms that the X server assigns to a fixed list of names.
 * The constructor keeps two parallel arrays, the names and the addresses of the fields, and the
 * position in them is all that links a name to its field. It sends every name in a single request
 * and then copies each answer through the address at the same index.
 */
#include "platform/display/x11/X11Atoms.h"

#include <iterator>

namespace platform {

X11Atoms::X11Atoms(::Display* display) {
  // XInternAtoms takes an array of non-const char pointers, hence the casts. A new name must stand
  // at the same position here as its field does in the list below.
  char* names[] = {
      const_cast<char*>("WM_PROTOCOLS"),
      const_cast<char*>("WM_DELETE_WINDOW"),
      const_cast<char*>("WM_TAKE_FOCUS"),
      const_cast<char*>("_NET_WM_NAME"),
      const_cast<char*>("_NET_WM_ICON_NAME"),
      const_cast<char*>("_NET_WM_ICON"),
      const_cast<char*>("_NET_WM_PID"),
      const_cast<char*>("_NET_WM_WINDOW_TYPE"),
      const_cast<char*>("_NET_WM_WINDOW_TYPE_NORMAL"),
      const_cast<char*>("_NET_WM_WINDOW_TYPE_DIALOG"),
      const_cast<char*>("_NET_WM_WINDOW_TYPE_POPUP_MENU"),
      const_cast<char*>("_NET_WM_STATE"),
      const_cast<char*>("_NET_WM_STATE_MODAL"),
      const_cast<char*>("_NET_WM_PING"),
      const_cast<char*>("_NET_WM_STATE_MAXIMIZED_VERT"),
      const_cast<char*>("_NET_WM_STATE_MAXIMIZED_HORZ"),
      const_cast<char*>("_NET_WM_MOVERESIZE"),
      const_cast<char*>("_NET_WORKAREA"),
      const_cast<char*>("_NET_CURRENT_DESKTOP"),
      const_cast<char*>("_NET_SUPPORTING_WM_CHECK"),
      const_cast<char*>("WM_STATE"),
      const_cast<char*>("WM_CHANGE_STATE"),
      const_cast<char*>("_MOTIF_WM_HINTS"),
      const_cast<char*>("UTF8_STRING"),
      const_cast<char*>("text/plain;charset=utf-8"),
      const_cast<char*>("TEXT"),
      const_cast<char*>("TARGETS"),
      const_cast<char*>("MULTIPLE"),
      const_cast<char*>("TIMESTAMP"),
      const_cast<char*>("INCR"),
      const_cast<char*>("ATOM_PAIR"),
      const_cast<char*>("CLIPBOARD"),
      const_cast<char*>("CLIPBOARD_MANAGER"),
      const_cast<char*>("SAVE_TARGETS"),
      const_cast<char*>("_TAMSA_TRANSFER"),
  };
  Atom atoms[std::size(names)] = {};
  // False makes the server create a name it does not know yet, so an atom exists even when no
  // other client has used it.
  XInternAtoms(display, names, static_cast<int>(std::size(names)), False, atoms);
  Atom* field[] = {&wmProtocols,
                   &wmDeleteWindow,
                   &wmTakeFocus,
                   &netWmName,
                   &netWmIconName,
                   &netWmIcon,
                   &netWmPid,
                   &netWmWindowType,
                   &netWmWindowTypeNormal,
                   &netWmWindowTypeDialog,
                   &netWmWindowTypePopupMenu,
                   &netWmState,
                   &netWmStateModal,
                   &netWmPing,
                   &netWmStateMaximizedVert,
                   &netWmStateMaximizedHorz,
                   &netWmMoveResize,
                   &netWorkArea,
                   &netCurrentDesktop,
                   &netSupportingWmCheck,
                   &wmState,
                   &wmChangeState,
                   &motifWmHints,
                   &utf8String,
                   &textPlainUtf8,
                   &text,
                   &targets,
                   &multiple,
                   &timestamp,
                   &incr,
                   &atomPair,
                   &clipboard,
                   &clipboardManager,
                   &saveTargets,
                   &transferProperty};
  // Stops the build when an entry is added to only one list. It does not notice a different order:
  // two swapped names would compile and give each field the other's atom.
  static_assert(std::size(names) == std::size(field));
  // Index 3, for example, carries the atom of _NET_WM_NAME into netWmName.
  for (std::size_t index = 0; index < std::size(field); ++index) {
    *field[index] = atoms[index];
  }
}

} // namespace platform
