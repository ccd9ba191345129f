#pragma once
// The handles of drawing objects and device contexts, and the stock objects. Keys are never
// reused, so a deleted handle can only miss. Callable from any thread.

#include "platform/gdi/GdiObject.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {

class GdiObjectTable {
public:
  static GdiObjectTable& instance();

  HGDIOBJ add(std::shared_ptr<GdiObject> object);
  std::shared_ptr<GdiObject> find(HGDIOBJ handle) const;
  template <class T>
  std::shared_ptr<T> findAs(HGDIOBJ handle) const {
    return std::dynamic_pointer_cast<T>(find(handle));
  }
  // Stock objects stay: removing one answers true and keeps it. False when the handle is not open.
  bool remove(HGDIOBJ handle);

  // The 1 × 1 bitmap every new memory context starts with.
  static constexpr int DEFAULT_BITMAP = -1;

  // The stock object `which` (WHITE_BRUSH ... DEFAULT_GUI_FONT), made on first use; 0 when there is
  // no such stock object or its font cannot be loaded.
  HGDIOBJ stock(int which);

private:
  GdiObjectTable() = default;

  struct Entry {
    std::shared_ptr<GdiObject> object;
    bool stock = false;
  };

  mutable std::mutex m_mutex;
  std::unordered_map<ULONG_PTR, Entry> m_objects;
  std::unordered_map<int, HGDIOBJ> m_stock;
  ULONG_PTR m_nextKey = 0x10000;
};

} // namespace platform
