#pragma once
// An event object behind CreateEventA: manual reset (stays signalled and releases every waiter) or
// auto reset (each signal releases exactly one waiter). Platform code may also make one directly and
// wait on it with SyncObject::waitForAny. Every member may be called from any thread.

#include "platform/kernel/SyncObject.h"

namespace platform {

class KernelEvent : public SyncObject {
public:
  KernelEvent(bool manualReset, bool initiallySignalled);

  void set();
  void reset();

protected:
  bool tryAcquire() override;

private:
  const bool m_manualReset;
  bool m_signalled; // guarded by syncMutex()
};

} // namespace platform
