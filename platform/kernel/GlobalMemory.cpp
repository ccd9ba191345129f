/*
 * Serves the Global memory calls from the C heap. A handle is the block's own address, so locking
 * moves nothing and only counts; a shared table, guarded by its mutex, holds each live block's
 * size and lock count. GlobalAlloc enters a block there, the other calls look it up, and
 * GlobalFree takes it out.
 */
#include "platform/api/Kernel.h"
#include "platform/api/KernelMemory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace platform {

namespace {

struct GlobalBlock {
  SIZE_T size;
  int locks;
};

// The live blocks by address, so that a stale or foreign handle is refused instead of trusted.
class GlobalBlocks {
public:
  static GlobalBlocks& instance() {
    static GlobalBlocks blocks;
    return blocks;
  }

  std::mutex mutex;
  std::unordered_map<void*, GlobalBlock> blocks;
};

} // namespace

} // namespace platform

using platform::GlobalBlocks;

HGLOBAL GlobalAlloc(UINT flags, SIZE_T size) {
  // A zero-size request still gets a distinct block, so its handle stays unique.
  void* memory =
      (flags & GMEM_ZEROINIT) != 0 ? std::calloc(size == 0 ? 1 : size, 1) : std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  GlobalBlocks& table = GlobalBlocks::instance();
  std::lock_guard guard(table.mutex);
  // Keeps the size asked for, so GlobalSize gives 0 for a zero-size block.
  table.blocks[memory] = {size, 0};
  return memory;
}

LPVOID GlobalLock(HGLOBAL memory) {
  GlobalBlocks& table = GlobalBlocks::instance();
  std::lock_guard guard(table.mutex);
  auto found = table.blocks.find(memory);
  if (found == table.blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++found->second.locks;
  return memory;
}

BOOL GlobalUnlock(HGLOBAL memory) {
  GlobalBlocks& table = GlobalBlocks::instance();
  std::lock_guard guard(table.mutex);
  auto found = table.blocks.find(memory);
  if (found == table.blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (found->second.locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  // FALSE with ERROR_SUCCESS means the last lock is gone. After two locks, the unlocks give TRUE,
  // then FALSE with ERROR_SUCCESS, then FALSE with ERROR_NOT_LOCKED.
  if (--found->second.locks == 0) {
    SetLastError(ERROR_SUCCESS);
    return FALSE;
  }
  return TRUE;
}

SIZE_T GlobalSize(HGLOBAL memory) {
  GlobalBlocks& table = GlobalBlocks::instance();
  std::lock_guard guard(table.mutex);
  auto found = table.blocks.find(memory);
  if (found == table.blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return found->second.size;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  GlobalBlocks& table = GlobalBlocks::instance();
  {
    std::lock_guard guard(table.mutex);
    // Erased before the memory is freed: afterwards another thread could be given the same
    // address, and its new entry would be lost. A failed call returns the handle, a successful one
    // null.
    if (table.blocks.erase(memory) == 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return memory;
    }
  }
  std::free(memory);
  return nullptr;
}
