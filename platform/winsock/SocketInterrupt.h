#pragma once
// The calling thread's socket interrupt: a manual-reset event that every blocking socket call of
// that thread also watches (PlatformSetSocketInterrupt in the socket API). The thread that set it
// is the only one that reads it; the event stays alive while it is set.

#include "platform/kernel/KernelEvent.h"

#include <memory>

namespace platform {

class SocketInterrupt {
public:
  // Null clears it. False when the event gives no descriptor to poll (an auto-reset event).
  static bool set(std::shared_ptr<KernelEvent> event);
  // The descriptor poll sees readable once the thread's interrupt is signalled; -1 without one.
  static int descriptor();
  // Whether the thread's interrupt is signalled now.
  static bool signalled();
};

} // namespace platform
