#pragma once
// A thread object behind CreateThread and _beginthreadex. Its handle is signalled once the thread
// has ended. The running thread keeps only a weak reference to it: when the last handle of a thread
// that was never resumed goes away, nothing can resume it any more, so the thread ends without
// running its start routine instead of staying parked for the rest of the process.

#include "platform/api/Kernel.h"
#include "platform/kernel/SyncObject.h"

#include <pthread.h>

#include <memory>

namespace platform {

class KernelThread : public SyncObject {
public:
  // Starts a system thread, suspended or not; returns null (the last error set) when the system
  // refuses. Returns only once the new thread's id is known.
  static std::shared_ptr<KernelThread> start(SIZE_T stackSize, LPTHREAD_START_ROUTINE routine, LPVOID parameter,
                                             bool suspended);

  // Ends the calling thread, recording the exit code when the thread was started by start.
  [[noreturn]] static void exitCurrent(DWORD exitCode);

  ~KernelThread() override;

  DWORD threadId() const { return m_threadId; }
  // The suspend count before the call; the thread runs once it reaches 0.
  DWORD resume();
  DWORD exitCode() const;

protected:
  bool tryAcquire() override;

private:
  struct Launch;
  using LaunchReference = std::shared_ptr<Launch>;

  static constexpr pthread_key_t invalidKey = static_cast<pthread_key_t>(-1);

  explicit KernelThread(std::shared_ptr<Launch> launch);
  static void* body(void* argument);
  static pthread_key_t endKey();
  static void ended(void* value);
  // Keeps the threads of the process to the heap's first arena (see the definition).
  static void shareTheProcessHeap();

  std::shared_ptr<Launch> m_launch;
  DWORD m_threadId = 0;
  // Guarded by syncMutex().
  bool m_ended = false;
  DWORD m_exitCode = STILL_ACTIVE;
};

} // namespace platform
