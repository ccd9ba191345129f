/*
 * Keeps an event's state as a flag under the sync mutex and mirrors it in an eventfd for callers
 * that poll a manual-reset event. Setting and resetting change the flag first and then bring the
 * descriptor into line. The API functions at the end reach events through the handle table and
 * report failures through the last error.
 */
#include "platform/kernel/KernelEvent.h"

#include "platform/api/Kernel.h"

#include <cstdint>
#include <new>

#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

KernelEvent::KernelEvent(bool manualReset, bool initiallySignalled)
    : m_manualReset(manualReset), m_signalled(initiallySignalled) {}

KernelEvent::~KernelEvent() {
  if (m_descriptor >= 0) {
    close(m_descriptor);
  }
}

void KernelEvent::set() {
  // Declared before the guard, so it is destroyed only after the mutex is released.
  Wakeups wakeups;
  std::lock_guard guard(syncMutex());
  if (m_manualReset) {
    m_signalled = true;
    releaseWaiters(true, wakeups);
  } else if (releaseWaiters(false, wakeups) == 0) {
    // No waiter took the signal, so it is kept for the next one. Setting the flag after releasing
    // a waiter would let a second one through.
    m_signalled = true;
  }
  showSignalled();
}

void KernelEvent::reset() {
  std::lock_guard guard(syncMutex());
  m_signalled = false;
  showSignalled();
}

int KernelEvent::pollDescriptor() {
  std::lock_guard guard(syncMutex());
  if (m_manualReset && m_descriptor < 0) {
    m_descriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // The event may already be signalled when the descriptor is made.
    showSignalled();
  }
  return m_descriptor;
}

void KernelEvent::showSignalled() {
  // Writing only on a change keeps the count at 1 however often the event is set.
  if (m_descriptor < 0 || m_descriptorSet == m_signalled) {
    return;
  }
  std::uint64_t count = 1;
  if (m_signalled) {
    m_descriptorSet = write(m_descriptor, &count, sizeof count) == sizeof count;
  } else {
    // A successful read takes the whole count and leaves the eventfd at 0.
    m_descriptorSet = read(m_descriptor, &count, sizeof count) != sizeof count;
  }
}

// Takes no lock itself: the caller must hold syncMutex().
bool KernelEvent::tryAcquire() {
  if (!m_signalled) {
    return false;
  }
  if (!m_manualReset) {
    m_signalled = false;
  }
  return true;
}

} // namespace platform

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  if (name != nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  try {
    return platform::HandleTable::instance().add(
        std::make_shared<platform::KernelEvent>(manualReset != FALSE, initialState != FALSE));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

BOOL SetEvent(HANDLE event) {
  // Null both for an unknown handle and for one that names another kind of object, such as a
  // thread.
  auto object = platform::HandleTable::instance().findAs<platform::KernelEvent>(event);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object->set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto object = platform::HandleTable::instance().findAs<platform::KernelEvent>(event);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  object->reset();
  return TRUE;
}
