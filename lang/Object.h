#pragma once
// The root class of the library: every heap object comes from the size-recording Allocator, and
// every object has a monitor, a recursive critical section made at its first lock. Objects that
// are never locked carry only a null pointer. lock and unlock may be called from any thread;
// an object must not be destroyed while a thread holds or waits for its monitor.

#include "platform/api/KernelSync.h"

#include <atomic>
#include <cstddef>

namespace tamsa {

class Object {
public:
  Object() = default;
  // A copy is a new object: it gets a monitor of its own when it is first locked.
  Object(const Object&) {}
  Object& operator=(const Object&) { return *this; }
  virtual ~Object();

  void lock();
  void unlock();

  static void* operator new(std::size_t size);
  static void* operator new[](std::size_t size);
  static void operator delete(void* block) noexcept;
  static void operator delete[](void* block) noexcept;

protected:
  // Whether the monitor has been made; for tests of the lazy creation.
  bool hasMonitor() const { return m_monitor.load(std::memory_order_acquire) != nullptr; }

private:
  std::atomic<CRITICAL_SECTION*> m_monitor{nullptr};
};

} // namespace tamsa
