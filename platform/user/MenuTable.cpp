/*
 * Keeps menus as lists of items in a process-wide map from handle value to entry. The public
 * operations take the one table mutex, find the entry and work on it before letting go, so callers
 * get copies or positions and no pointer into the table. That mutex is not recursive, so code that
 * holds it must use the private look-up and not another public operation.
 */
#include "platform/user/MenuTable.h"

#include "platform/api/Kernel.h"

#include <map>
#include <mutex>

namespace platform {

struct MenuTable::Entry {
  std::vector<MenuItem> items;
};

namespace {

std::mutex& tableMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<ULONG_PTR, std::unique_ptr<MenuTable::Entry>>& entries() {
  static std::map<ULONG_PTR, std::unique_ptr<MenuTable::Entry>> table;
  return table;
}

ULONG_PTR& nextMenu() {
  static ULONG_PTR next = 0x50000;
  return next;
}

// Separators are passed over when searching by id, because their default id of 0 would otherwise
// match a search for command 0. Among duplicate ids the first wins.
int positionIn(const std::vector<MenuItem>& items, UINT item, bool byPosition) {
  if (byPosition) {
    return item < items.size() ? static_cast<int>(item) : -1;
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].type != MFT_SEPARATOR && items[i].id == item) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

} // namespace

MenuTable& MenuTable::instance() {
  static MenuTable table;
  return table;
}

// The caller must hold the table mutex for as long as it uses the reference. An unknown menu
// yields a shared null pointer, which is reset each time.
std::unique_ptr<MenuTable::Entry>& MenuTable::entryLocked(HMENU menu) {
  static std::unique_ptr<Entry> missing;
  auto it = entries().find(reinterpret_cast<ULONG_PTR>(menu));
  if (it == entries().end()) {
    missing.reset();
    return missing;
  }
  return it->second;
}

HMENU MenuTable::create(std::vector<MenuItem> items) {
  std::lock_guard lock(tableMutex());
  auto entry = std::make_unique<Entry>();
  entry->items = std::move(items);
  ULONG_PTR key = nextMenu();
  // The counter only grows, so the handles run 0x50000, 0x50004 and so on, and a destroyed menu's
  // handle is not given to the next one.
  nextMenu() += 4;
  entries().emplace(key, std::move(entry));
  return reinterpret_cast<HMENU>(key);
}

bool MenuTable::destroy(HMENU menu) {
  std::lock_guard lock(tableMutex());
  return entries().erase(reinterpret_cast<ULONG_PTR>(menu)) != 0;
}

bool MenuTable::items(HMENU menu, std::vector<MenuItem>& items) {
  std::lock_guard lock(tableMutex());
  auto& entry = entryLocked(menu);
  if (!entry) {
    items.clear();
    return false;
  }
  items = entry->items;
  return true;
}

bool MenuTable::insert(HMENU menu, UINT item, bool byPosition, const MenuItem& newItem) {
  std::lock_guard lock(tableMutex());
  auto& entry = entryLocked(menu);
  if (!entry) {
    return false;
  }
  int at = positionIn(entry->items, item, byPosition);
  // A position past the end appends; a command that is not there is an error.
  if (at < 0) {
    if (!byPosition) {
      return false;
    }
    entry->items.push_back(newItem);
  } else {
    entry->items.insert(entry->items.begin() + at, newItem);
  }
  return true;
}

bool MenuTable::setState(HMENU menu, UINT id, UINT state) {
  std::lock_guard lock(tableMutex());
  auto& entry = entryLocked(menu);
  if (!entry) {
    return false;
  }
  int at = positionIn(entry->items, id, false);
  if (at < 0) {
    return false;
  }
  entry->items[at].state = state;
  return true;
}

int MenuTable::position(HMENU menu, UINT item, bool byPosition) {
  std::lock_guard lock(tableMutex());
  auto& entry = entryLocked(menu);
  return entry ? positionIn(entry->items, item, byPosition) : -1;
}

} // namespace platform
