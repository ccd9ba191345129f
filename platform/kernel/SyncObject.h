#pragma once
// A kernel object that threads can wait on: events, threads, and any other platform object that
// wants WaitForSingleObject and WaitForMultipleObjects to work on it. A subclass keeps its own
// signalled state under the one sync mutex, answers tryAcquire, and hands signals to waiting threads
// with releaseWaiters. Waiting threads sleep on a condition variable of their own; nothing spins.

#include "platform/api/Types.h"
#include "platform/kernel/HandleTable.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace platform {

class SyncObject : public KernelObject {
public:
  // Wakes, once the sync mutex is released, the threads that releaseWaiters handed a signal to.
  // Declare it before the guard of the sync mutex, so that it is destroyed after the guard.
  class Wakeups;

  ~SyncObject() override;

  // Waits until one of objects is signalled and takes its signal. The lowest index wins among those
  // signalled when the wait starts. Returns that index, or -1 when milliseconds (INFINITE for no
  // limit) pass first. The caller keeps the objects alive for the wait.
  static int waitForAny(std::span<SyncObject* const> objects, DWORD milliseconds);

  // The one mutex that guards the state of every SyncObject and every wait.
  static std::mutex& syncMutex();

protected:
  SyncObject() = default;

  // With the sync mutex held: true when a wait on this object is satisfied now, taking the signal
  // where this kind of object consumes it.
  virtual bool tryAcquire() = 0;

  // With the sync mutex held: hands this object's signal to the longest-waiting thread, or to all of
  // them when all is true. Returns how many threads were released.
  std::size_t releaseWaiters(bool all, Wakeups& wakeups);

private:
  struct Waiter;
  struct WaitEntry {
    std::shared_ptr<Waiter> waiter;
    int index;
  };

  static std::shared_ptr<Waiter>& threadWaiter();
  static void detach(Waiter& waiter);

  std::vector<WaitEntry> m_waiters;
};

class SyncObject::Wakeups {
public:
  Wakeups() = default;
  Wakeups(const Wakeups&) = delete;
  Wakeups& operator=(const Wakeups&) = delete;
  ~Wakeups();

private:
  friend class SyncObject;
  std::vector<std::shared_ptr<Waiter>> m_waiters;
};

} // namespace platform
