/*
 * Keeps one event and its poll descriptor for each thread; set replaces both together, and only
 * once the descriptor is known to be usable, so a refused event leaves the earlier interrupt in
 * force.
 */
#include "platform/winsock/SocketInterrupt.h"

#include <poll.h>

namespace platform {

namespace {

struct ThreadInterrupt {
  std::shared_ptr<KernelEvent> event;
  int descriptor = -1;
};

thread_local ThreadInterrupt threadInterrupt;

} // namespace

bool SocketInterrupt::set(std::shared_ptr<KernelEvent> event) {
  int descriptor = event ? event->pollDescriptor() : -1;
  if (event && descriptor < 0) {
    return false;
  }
  threadInterrupt.event = std::move(event);
  threadInterrupt.descriptor = descriptor;
  return true;
}

int SocketInterrupt::descriptor() { return threadInterrupt.descriptor; }

bool SocketInterrupt::signalled() {
  if (threadInterrupt.descriptor < 0) {
    return false;
  }
  pollfd entry{threadInterrupt.descriptor, POLLIN, 0};
  // The zero time-out makes this a look, not a wait.
  return poll(&entry, 1, 0) > 0;
}

} // namespace platform
