#pragma once
// The process's one table of kernel handles. Files, find handles, events and threads live here
// as KernelObjects; a HANDLE is a key into the table. Keys are never reused, so a stale handle
// can only miss, never reach a newer object. Every member may be called from any thread.

#include "platform/api/Types.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace platform {

class KernelObject {
public:
  virtual ~KernelObject() = default;
};

class HandleTable {
public:
  static HandleTable& instance();

  HANDLE add(std::shared_ptr<KernelObject> object);
  std::shared_ptr<KernelObject> find(HANDLE handle) const;
  // Drops the table's reference; the object lives on while a caller still holds one (a wait in
  // progress, say). False when the handle is not open.
  bool remove(HANDLE handle);

  template <class T>
  std::shared_ptr<T> findAs(HANDLE handle) const {
    return std::dynamic_pointer_cast<T>(find(handle));
  }

private:
  HandleTable() = default;

  mutable std::mutex m_mutex;
  std::unordered_map<ULONG_PTR, std::shared_ptr<KernelObject>> m_objects;
  ULONG_PTR m_nextKey = 4;
};

} // namespace platform
