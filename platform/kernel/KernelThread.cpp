#include "platform/kernel/KernelThread.h"

#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace platform {

namespace {

// What exitCurrent throws on a thread that body() started: the frames up to body() are unwound as
// for any exception, by the unwinder the program carries, and the thread ends by returning.
// pthread_exit unwinds through the C library's own copy of the unwinder, which aborts on the
// frames of a program that links its unwinder in.
struct ThreadExit {};

// Set on a thread while body() runs its routine: there is a body() to catch ThreadExit.
thread_local bool inBody = false;

} // namespace

// What the creating side and the new thread share, whether or not the thread object still exists.
struct KernelThread::Launch {
  LPTHREAD_START_ROUTINE routine = nullptr;
  LPVOID parameter = nullptr;
  std::weak_ptr<KernelThread> object;
  DWORD exitCode = 0;      // written and read only by the thread itself
  bool exitCalled = false; // the routine called ExitThread: its code stands, whatever it returns
  // Guarded by syncMutex().
  std::condition_variable changed;
  DWORD suspendCount = 0;
  bool abandoned = false;
  bool idKnown = false;
  DWORD threadId = 0;
};

// The calling thread's Launch is kept under this key while its routine runs. The key's destructor
// runs as the thread ends, after its stack is unwound and after its C++ thread-local objects are
// destroyed, so a waiter released by the thread's end finds nothing of the thread still running.
pthread_key_t KernelThread::endKey() {
  static pthread_key_t key = [] {
    pthread_key_t made;
    return pthread_key_create(&made, ended) == 0 ? made : invalidKey;
  }();
  return key;
}

void KernelThread::ended(void* value) {
  std::unique_ptr<LaunchReference> reference(static_cast<LaunchReference*>(value));
  Launch& launch = **reference;
  // Released after the guard below: destroying the object takes the sync mutex itself.
  std::shared_ptr<KernelThread> object = launch.object.lock();
  Wakeups wakeups;
  std::lock_guard guard(syncMutex());
  if (object) {
    object->m_ended = true;
    object->m_exitCode = launch.exitCode;
    object->releaseWaiters(true, wakeups);
  }
}

// The threads of a process share its heap. The C library would give each new thread that finds
// the heap busy an arena of its own, each reserving 64 MiB of address space, so that under an
// address-space limit a few hundred threads on small stacks could not be made, or would find no
// memory once made. One arena: each thread's own cache of small blocks takes most allocations
// without the heap's lock, and a second arena cost every start its reservation and fresh pages
// (0.06-0.1 ms of a batch run over an empty page, whose second thread allocates little).
void KernelThread::shareTheProcessHeap() {
  static const bool shared = mallopt(M_ARENA_MAX, 1) != 0;
  static_cast<void>(shared);
}

KernelThread::KernelThread(std::shared_ptr<Launch> launch) : m_launch(std::move(launch)) {}

KernelThread::~KernelThread() {
  std::lock_guard guard(syncMutex());
  if (m_launch->suspendCount > 0) {
    m_launch->abandoned = true;
    m_launch->changed.notify_all();
  }
}

std::shared_ptr<KernelThread> KernelThread::start(SIZE_T stackSize, LPTHREAD_START_ROUTINE routine, LPVOID parameter,
                                                  bool suspended) {
  if (endKey() == invalidKey) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  shareTheProcessHeap();
  try {
    auto launch = std::make_shared<Launch>();
    launch->routine = routine;
    launch->parameter = parameter;
    launch->suspendCount = suspended ? 1 : 0;
    std::shared_ptr<KernelThread> object(new KernelThread(launch));
    launch->object = object;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize != 0) {
      pthread_attr_setstacksize(&attributes, std::max<SIZE_T>(stackSize, PTHREAD_STACK_MIN));
    }
    auto argument = std::make_unique<std::shared_ptr<Launch>>(launch);
    pthread_t thread;
    int failure = pthread_create(&thread, &attributes, body, argument.get());
    pthread_attr_destroy(&attributes);
    if (failure != 0) {
      SetLastError(failure == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    argument.release();

    std::unique_lock lock(syncMutex());
    launch->changed.wait(lock, [&] { return launch->idKnown; });
    object->m_threadId = launch->threadId;
    return object;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

void* KernelThread::body(void* argument) {
  std::shared_ptr<Launch> launch;
  {
    std::unique_ptr<std::shared_ptr<Launch>> handedOver(static_cast<std::shared_ptr<Launch>*>(argument));
    launch = std::move(*handedOver);
  }
  {
    std::unique_lock lock(syncMutex());
    launch->threadId = static_cast<DWORD>(gettid());
    launch->idKnown = true;
    launch->changed.notify_all();
    launch->changed.wait(lock, [&] { return launch->suspendCount == 0 || launch->abandoned; });
    if (launch->suspendCount != 0) {
      return nullptr;
    }
  }
  auto reference = std::make_unique<LaunchReference>(launch);
  if (pthread_setspecific(endKey(), reference.get()) == 0) {
    reference.release();
  }
  inBody = true;
  try {
    DWORD exitCode = launch->routine(launch->parameter);
    if (!launch->exitCalled) {
      launch->exitCode = exitCode;
    }
  } catch (const ThreadExit&) {
  }
  inBody = false;
  return nullptr;
}

void KernelThread::exitCurrent(DWORD exitCode) {
  if (endKey() != invalidKey) {
    if (auto* reference = static_cast<LaunchReference*>(pthread_getspecific(endKey()))) {
      (**reference).exitCode = exitCode;
      (**reference).exitCalled = true;
    }
  }
  if (inBody) {
    throw ThreadExit{};
  }
  // A thread the C library or another library started.
  pthread_exit(nullptr);
}

DWORD KernelThread::resume() {
  std::lock_guard guard(syncMutex());
  DWORD previous = m_launch->suspendCount;
  if (previous > 0 && --m_launch->suspendCount == 0) {
    m_launch->changed.notify_all();
  }
  return previous;
}

DWORD KernelThread::exitCode() const {
  std::lock_guard guard(syncMutex());
  return m_ended ? m_exitCode : STILL_ACTIVE;
}

bool KernelThread::tryAcquire() { return m_ended; }

} // namespace platform

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId) {
  if (start == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = platform::KernelThread::start(stackSize, start, parameter, (creationFlags & CREATE_SUSPENDED) != 0);
  if (!object) {
    return nullptr;
  }
  DWORD id = object->threadId();
  HANDLE handle;
  try {
    handle = platform::HandleTable::instance().add(std::move(object));
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (threadId != nullptr) {
    *threadId = id;
  }
  return handle;
}

UINT_PTR _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* parameter,
                        unsigned creationFlags, unsigned* threadId) {
  DWORD id = 0;
  HANDLE handle =
      CreateThread(static_cast<LPSECURITY_ATTRIBUTES>(security), stackSize, start, parameter, creationFlags, &id);
  if (handle != nullptr && threadId != nullptr) {
    *threadId = id;
  }
  return reinterpret_cast<UINT_PTR>(handle);
}

DWORD ResumeThread(HANDLE thread) {
  auto object = platform::HandleTable::instance().findAs<platform::KernelThread>(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  return object->resume();
}

void ExitThread(DWORD exitCode) { platform::KernelThread::exitCurrent(exitCode); }

void _endthreadex(unsigned exitCode) { platform::KernelThread::exitCurrent(exitCode); }

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto object = platform::HandleTable::instance().findAs<platform::KernelThread>(thread);
  if (!object || exitCode == nullptr) {
    SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = object->exitCode();
  return TRUE;
}

namespace {

// The calling thread's id, asked of the system once per thread: the pass asks for it many times
// per row, and each ask would be a system call. A forked child's only thread has a new id, so the
// child forgets the one it inherited.
thread_local DWORD cachedThreadId = 0;

void forgetThreadIdInChild() { cachedThreadId = 0; }

const int forgetOnFork = pthread_atfork(nullptr, nullptr, &forgetThreadIdInChild);

} // namespace

DWORD GetCurrentThreadId() {
  if (cachedThreadId == 0) {
    (void)forgetOnFork;
    cachedThreadId = static_cast<DWORD>(gettid());
  }
  return cachedThreadId;
}
