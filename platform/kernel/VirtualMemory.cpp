#include "platform/api/Kernel.h"
#include "platform/api/KernelMemory.h"

#include <mutex>
#include <sys/mman.h>
#include <unordered_map>

namespace platform {

namespace {

// The length of each mapping, which munmap needs and VirtualFree is not given.
class Mappings {
public:
  static Mappings& instance() {
    static Mappings mappings;
    return mappings;
  }

  std::mutex mutex;
  std::unordered_map<void*, SIZE_T> lengths;
};

int protectionOf(DWORD protection) {
  switch (protection) {
  case PAGE_NOACCESS:
    return PROT_NONE;
  case PAGE_READONLY:
    return PROT_READ;
  case PAGE_READWRITE:
    return PROT_READ | PROT_WRITE;
  default:
    return -1;
  }
}

} // namespace

} // namespace platform

using platform::Mappings;

LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protection) {
  int prot = platform::protectionOf(protection);
  if (address != nullptr || size == 0 || (allocationType & (MEM_COMMIT | MEM_RESERVE)) == 0 ||
      (allocationType & ~(MEM_COMMIT | MEM_RESERVE)) != 0 || prot < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* pages = mmap(nullptr, size, prot, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Mappings& mappings = Mappings::instance();
  std::lock_guard guard(mappings.mutex);
  mappings.lengths[pages] = size;
  return pages;
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType) {
  if (freeType != MEM_RELEASE || size != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SIZE_T length;
  {
    Mappings& mappings = Mappings::instance();
    std::lock_guard guard(mappings.mutex);
    auto found = mappings.lengths.find(address);
    if (found == mappings.lengths.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    length = found->second;
    mappings.lengths.erase(found);
  }
  munmap(address, length);
  return TRUE;
}
