#pragma once
// An event object behind CreateEventA: manual reset (stays signalled and releases every waiter) or
// auto reset (each signal releases exactly one waiter). Platform code may also make one directly and
// wait on it with SyncObject::waitForAny. Every member may be called from any thread.

#include "platform/kernel/SyncObject.h"

namespace platform {

class KernelEvent : public SyncObject {
public:
  KernelEvent(bool manualReset, bool initiallySignalled);

  ~KernelEvent() override;

  void set();
  void reset();

  // A descriptor that poll sees readable while a manual-reset event is signalled, made at the first
  // call; -1 for an auto-reset event, or when none can be made. It lets a wait on a socket or a
  // pipe also end on the event. The event owns it: do not read, write or close it.
  int pollDescriptor();

protected:
  bool tryAcquire() override;

private:
  // With the sync mutex held: the descriptor follows m_signalled.
  void showSignalled();

  const bool m_manualReset;
  bool m_signalled;             // guarded by syncMutex()
  int m_descriptor = -1;        // guarded by syncMutex(); an eventfd, readable while signalled
  bool m_descriptorSet = false; // guarded by syncMutex(): the eventfd holds a count
};

} // namespace platform
