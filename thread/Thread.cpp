#include "thread/Thread.h"

#include "lang/ApiException.h"
#include "lang/Exception.h"
#include "lang/Synchronized.h"
#include "platform/api/Kernel.h"
#include "thread/ThreadRegistry.h"

#include <memory>

namespace tamsa {

Thread::Thread(Runnable* target, bool useRuntimeThreads, unsigned stackSize) : m_target(target) {
  m_interruptEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (m_interruptEvent == nullptr) {
    throw new ApiException();
  }
  if (useRuntimeThreads) {
    unsigned threadId = 0;
    m_handle =
        reinterpret_cast<HANDLE>(_beginthreadex(nullptr, stackSize, runtimeEntry, this, CREATE_SUSPENDED, &threadId));
    m_threadId = threadId;
  } else {
    m_handle = CreateThread(nullptr, stackSize, systemEntry, this, CREATE_SUSPENDED, &m_threadId);
  }
  if (m_handle == nullptr) {
    std::unique_ptr<ApiException> failure(new ApiException());
    CloseHandle(m_interruptEvent);
    throw failure.release();
  }
  try {
    Synchronized guard(&threadRegistry);
    threadRegistry.put(static_cast<int>(m_threadId), this);
  } catch (...) {
    // The thread never ran; with its last handle closed it ends without running.
    CloseHandle(m_handle);
    CloseHandle(m_interruptEvent);
    throw;
  }
}

Thread::~Thread() {
  {
    Synchronized guard(&threadRegistry);
    if (threadRegistry.get(static_cast<int>(m_threadId)) == this) {
      threadRegistry.put(static_cast<int>(m_threadId), nullptr);
    }
  }
  CloseHandle(m_handle);
  CloseHandle(m_interruptEvent);
}

HANDLE Thread::getHandle() { return m_handle; }

void Thread::run() {
  if (m_target != nullptr) {
    m_target->run();
  }
}

void Thread::start() {
  if (ResumeThread(m_handle) == static_cast<DWORD>(-1)) {
    throw new ApiException();
  }
}

void Thread::interrupt() { SetEvent(m_interruptEvent); }

bool Thread::isInterrupted() { return WaitForSingleObject(m_interruptEvent, 0) == WAIT_OBJECT_0; }

Thread* Thread::currentThread() {
  Synchronized guard(&threadRegistry);
  return static_cast<Thread*>(threadRegistry.get(static_cast<int>(GetCurrentThreadId())));
}

void Thread::runAndLeaveRegistry(Thread* thread) {
  try {
    thread->run();
  } catch (Exception* exception) {
    std::unique_ptr<Exception> dropped(exception);
  } catch (...) {
  }
  // Once this thread ends the system may give its id to another thread, which must not find this
  // Thread. Only the pointer is compared: the owner may already have deleted the Thread.
  int threadId = static_cast<int>(GetCurrentThreadId());
  Synchronized guard(&threadRegistry);
  if (threadRegistry.get(threadId) == thread) {
    threadRegistry.put(threadId, nullptr);
  }
}

// The thread ends by returning its exit code: ExitThread would unwind the whole stack again, which
// costs a thread's end more than the rest of a short pass.
DWORD Thread::systemEntry(void* argument) {
  runAndLeaveRegistry(static_cast<Thread*>(argument));
  return 0;
}

unsigned Thread::runtimeEntry(void* argument) {
  runAndLeaveRegistry(static_cast<Thread*>(argument));
  return 0;
}

} // namespace tamsa
