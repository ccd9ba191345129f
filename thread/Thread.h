#pragma once
// A thread of the library, with its interrupt event. The constructor makes the thread suspended and
// registers it, so the thread is known to the registry before any of its code runs; start lets it
// run. The new thread calls run, drops any exception that leaves it, and ends with exit code 0.
//
// The owner deletes the Thread after its thread has ended (wait for getHandle first); deleting it
// neither waits for nor stops the thread, and a Thread deleted without start never runs. interrupt
// and isInterrupted may be called from any thread; the event is the shared state. A target's run
// returns (or throws) to end its thread rather than calling ExitThread.

#include "platform/api/Types.h"
#include "thread/Runnable.h"
#include "thread/Waitable.h"

namespace tamsa {

class Thread : public Waitable {
public:
  // target may be null (run then does nothing). useRuntimeThreads picks the C runtime's thread
  // start over the system's; stackSize 0 takes the system's default stack. Raises ApiException
  // when the event or the thread cannot be made.
  Thread(Runnable* target, bool useRuntimeThreads, unsigned stackSize = 0);
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  ~Thread() override;

  HANDLE getHandle() override;
  virtual void run();

  // Raises ApiException when the system refuses to resume the thread.
  void start();
  void interrupt();
  bool isInterrupted();
  // The manual-reset interrupt event itself, for a wait that must also end on an interrupt. It
  // belongs to the Thread: do not close or reset it.
  HANDLE getInterruptEvent() { return m_interruptEvent; }

  // The Thread of the calling thread; null on a thread no Thread made (the program's main thread).
  static Thread* currentThread();

private:
  friend bool waitFor(HANDLE handle, DWORD timeout);
  static void runAndLeaveRegistry(Thread* thread);
  static DWORD systemEntry(void* argument);
  static unsigned runtimeEntry(void* argument);

  HANDLE m_handle = nullptr;
  HANDLE m_interruptEvent = nullptr;
  Runnable* m_target;
  DWORD m_threadId = 0;
};

} // namespace tamsa
