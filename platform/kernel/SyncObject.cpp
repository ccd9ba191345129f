#include "platform/kernel/SyncObject.h"

#include "platform/api/Kernel.h"
#include "platform/kernel/Check.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace platform {

// One per thread, reused by each of its waits. Signalling threads hold a reference while they wake
// it, so a waiter that times out and ends its thread meanwhile is never woken after it is gone.
struct SyncObject::Waiter {
  std::condition_variable condition;
  int releasedIndex = -1;
  std::array<SyncObject*, MAXIMUM_WAIT_OBJECTS> objects{};
  std::size_t objectCount = 0;
};

std::shared_ptr<SyncObject::Waiter>& SyncObject::threadWaiter() {
  thread_local std::shared_ptr<Waiter> waiter = std::make_shared<Waiter>();
  return waiter;
}

std::mutex& SyncObject::syncMutex() {
  // Never destroyed: detached threads may still signal and wait while the process exits.
  static std::mutex& mutex = *new std::mutex;
  return mutex;
}

SyncObject::~SyncObject() {
  // Every wait holds the objects it waits on, so none can be destroyed with a waiter registered.
  PLATFORM_CHECK(m_waiters.empty(), "a synchronisation object destroyed while a thread waits on it");
}

SyncObject::Wakeups::~Wakeups() {
  for (const auto& waiter : m_waiters) {
    waiter->condition.notify_one();
  }
}

void SyncObject::detach(Waiter& waiter) {
  for (std::size_t i = 0; i < waiter.objectCount; ++i) {
    std::erase_if(waiter.objects[i]->m_waiters, [&](const WaitEntry& entry) { return entry.waiter.get() == &waiter; });
  }
  waiter.objectCount = 0;
}

std::size_t SyncObject::releaseWaiters(bool all, Wakeups& wakeups) {
  std::size_t released = 0;
  while (!m_waiters.empty()) {
    WaitEntry entry = m_waiters.front();
    entry.waiter->releasedIndex = entry.index;
    detach(*entry.waiter);
    wakeups.m_waiters.push_back(std::move(entry.waiter));
    ++released;
    if (!all) {
      break;
    }
  }
  return released;
}

int SyncObject::waitForAny(std::span<SyncObject* const> objects, DWORD milliseconds) {
  PLATFORM_CHECK(!objects.empty() && objects.size() <= MAXIMUM_WAIT_OBJECTS,
                 "a wait takes 1 to MAXIMUM_WAIT_OBJECTS objects (its callers check)");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::shared_ptr<Waiter>& waiterReference = threadWaiter();
  Waiter& waiter = *waiterReference;

  std::unique_lock lock(syncMutex());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (objects[i]->tryAcquire()) {
      return static_cast<int>(i);
    }
  }
  if (milliseconds == 0) {
    return -1;
  }
  waiter.releasedIndex = -1;
  waiter.objectCount = objects.size();
  for (std::size_t i = 0; i < objects.size(); ++i) {
    waiter.objects[i] = objects[i];
    objects[i]->m_waiters.push_back(WaitEntry{waiterReference, static_cast<int>(i)});
  }
  auto released = [&] { return waiter.releasedIndex >= 0; };
  if (milliseconds == INFINITE) {
    waiter.condition.wait(lock, released);
  } else if (!waiter.condition.wait_until(lock, deadline, released)) {
    detach(waiter);
    return -1;
  }
  return waiter.releasedIndex;
}

} // namespace platform
