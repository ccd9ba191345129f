// WaitForSingleObject and WaitForMultipleObjects over the SyncObjects in the handle table.

#include "platform/api/Kernel.h"
#include "platform/kernel/SyncObject.h"

#include <array>

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (waitAll) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return WAIT_FAILED;
  }
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // The references keep every object alive for the whole wait, even if a handle is closed meanwhile.
  std::array<std::shared_ptr<platform::SyncObject>, MAXIMUM_WAIT_OBJECTS> references;
  std::array<platform::SyncObject*, MAXIMUM_WAIT_OBJECTS> objects{};
  for (DWORD i = 0; i < count; ++i) {
    references[i] = platform::HandleTable::instance().findAs<platform::SyncObject>(handles[i]);
    if (!references[i]) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects[i] = references[i].get();
    for (DWORD j = 0; j < i; ++j) {
      if (objects[j] == objects[i]) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
      }
    }
  }
  int index = platform::SyncObject::waitForAny(std::span(objects.data(), count), milliseconds);
  return index < 0 ? WAIT_TIMEOUT : WAIT_OBJECT_0 + static_cast<DWORD>(index);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}
