/*
 * Maps handle values to shared kernel objects and backs CloseHandle. A lookup returns its own
 * shared reference, so closing the handle on another thread cannot destroy an object still in use.
 */
#include "platform/kernel/HandleTable.h"

#include "platform/api/Kernel.h"

namespace platform {

HandleTable& HandleTable::instance() {
  static HandleTable table;
  return table;
}

HANDLE HandleTable::add(std::shared_ptr<KernelObject> object) {
  std::lock_guard guard(m_mutex);
  // Keys start at 4 and go up by 4, so the first handles are 4, 8 and 12 and differ from null.
  ULONG_PTR key = m_nextKey;
  m_nextKey += 4;
  m_objects.emplace(key, std::move(object));
  return reinterpret_cast<HANDLE>(key);
}

std::shared_ptr<KernelObject> HandleTable::find(HANDLE handle) const {
  std::lock_guard guard(m_mutex);
  auto found = m_objects.find(reinterpret_cast<ULONG_PTR>(handle));
  return found == m_objects.end() ? nullptr : found->second;
}

bool HandleTable::remove(HANDLE handle) {
  std::shared_ptr<KernelObject> released;
  {
    std::lock_guard guard(m_mutex);
    auto found = m_objects.find(reinterpret_cast<ULONG_PTR>(handle));
    if (found == m_objects.end()) {
      return false;
    }
    // Moved out before the erase, which could otherwise destroy the object under the non-recursive
    // mutex.
    released = std::move(found->second);
    m_objects.erase(found);
  }
  // The object's destructor runs here, outside the lock, so it may close other handles.
  return true;
}

} // namespace platform

BOOL CloseHandle(HANDLE handle) {
  if (!platform::HandleTable::instance().remove(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
