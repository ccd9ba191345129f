/*
 * Waits on the caller's handle together with the calling thread's interrupt event, and turns that
 * event into a thrown InterruptedException.
 */
#include "thread/WaitFor.h"

#include "lang/InterruptedException.h"
#include "platform/api/Kernel.h"
#include "thread/Thread.h"

namespace tamsa {

bool waitFor(HANDLE handle, DWORD timeout) {
  Thread* thread = Thread::currentThread();
  if (thread == nullptr) {
    return WaitForSingleObject(handle, timeout) != WAIT_TIMEOUT;
  }
  // The event comes first because WaitForMultipleObjects reports the lowest signalled index.
  HANDLE handles[] = {thread->m_interruptEvent, handle};
  DWORD result = WaitForMultipleObjects(2, handles, FALSE, timeout);
  if (result == WAIT_OBJECT_0) {
    throw new InterruptedException();
  }
  return result != WAIT_TIMEOUT;
}

} // namespace tamsa
