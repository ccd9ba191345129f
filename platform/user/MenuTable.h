#pragma once
// Menus: the items of each HMENU, kept in one table under its own lock, and the popup that shows
// a menu and lets the user choose from it (MenuTracker).

#include "platform/api/User.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

inline constexpr const char* menuClassName = "#32768";

struct MenuItem {
  UINT type = MFT_STRING;
  UINT state = MFS_ENABLED;
  UINT id = 0;
  HMENU subMenu = nullptr;
  ULONG_PTR data = 0;
  std::string text; // CP932, with '&' before the mnemonic and an optional tab before a key name
};

class MenuTable {
public:
  static MenuTable& instance();

  HMENU create(std::vector<MenuItem> items);
  bool destroy(HMENU menu);
  // A copy of the menu's items; empty and false for an unknown menu.
  bool items(HMENU menu, std::vector<MenuItem>& items);
  bool insert(HMENU menu, UINT item, bool byPosition, const MenuItem& newItem);
  bool setState(HMENU menu, UINT id, UINT state);
  // The position of an item given by position or by command id; -1 when absent.
  int position(HMENU menu, UINT item, bool byPosition);

  struct Entry;

private:
  MenuTable() = default;
  std::unique_ptr<Entry>& entryLocked(HMENU menu);
};

// The standard system menu, in the platform's Japanese texts (CP932).
std::vector<MenuItem> standardSystemMenu();

// Shows the menu as a popup at a screen point and runs the modal loop on the calling thread until
// the user chooses an item (its id is returned) or dismisses the menu (nothing is returned).
std::optional<UINT> trackMenu(HMENU menu, int x, int y, HWND owner);

} // namespace platform
