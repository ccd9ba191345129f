#include "lang/Object.h"

#include "lang/Allocator.h"

#include <new>

namespace tamsa {

namespace {

void deleteMonitor(CRITICAL_SECTION* monitor) {
  DeleteCriticalSection(monitor);
  monitor->~CRITICAL_SECTION();
  Allocator::release(monitor);
}

} // namespace

Object::~Object() {
  CRITICAL_SECTION* monitor = m_monitor.load(std::memory_order_acquire);
  if (monitor != nullptr) {
    deleteMonitor(monitor);
  }
}

void Object::lock() {
  CRITICAL_SECTION* monitor = m_monitor.load(std::memory_order_acquire);
  if (monitor == nullptr) {
    // Two threads may both find no monitor: each makes one, and only the first to publish it
    // wins; the loser drops its own and enters the winner's, so both end in one section.
    auto* made = new (Allocator::allocate(sizeof(CRITICAL_SECTION))) CRITICAL_SECTION;
    InitializeCriticalSection(made);
    if (m_monitor.compare_exchange_strong(monitor, made, std::memory_order_acq_rel, std::memory_order_acquire)) {
      monitor = made;
    } else {
      deleteMonitor(made);
    }
  }
  EnterCriticalSection(monitor);
}

void Object::unlock() {
  CRITICAL_SECTION* monitor = m_monitor.load(std::memory_order_acquire);
  if (monitor != nullptr) {
    LeaveCriticalSection(monitor);
  }
}

void* Object::operator new(std::size_t size) { return Allocator::allocate(size); }

void* Object::operator new[](std::size_t size) { return Allocator::allocate(size); }

void Object::operator delete(void* block) noexcept { Allocator::release(block); }

void Object::operator delete[](void* block) noexcept { Allocator::release(block); }

} // namespace tamsa
