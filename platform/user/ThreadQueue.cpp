#include "platform/user/ThreadQueue.h"

#include "platform/api/Kernel.h"

#include <atomic>
#include <sched.h>
#include <unordered_map>
#include <vector>

namespace platform {

bool filterAccepts(HWND filterWindow, UINT filterMin, UINT filterMax, HWND window, UINT message) {
  if (filterWindow != nullptr && filterWindow != window) {
    return false;
  }
  return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

namespace {

struct QueueRegistry {
  std::mutex mutex;
  std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>> queues;
};

QueueRegistry& registry() {
  static QueueRegistry instance;
  return instance;
}

// How long a waiting thread keeps looking before it sleeps. A cross-thread send is mostly answered
// within a few microseconds; caught while the waiter still looks, it costs neither side a sleep and
// the wake-up of an idle processor (some 30 µs each on these machines). A wait that lasts longer
// sleeps as before, so an idle program uses no processor time. The waiter keeps its processor while
// it looks: a yield on a processor shared with a busy process hands that process a whole time
// slice, which made a send cost milliseconds on a loaded machine.
constexpr std::chrono::microseconds SPIN_TIME(50);

// A short pause between two looks, so that the other thread gets the lock and the memory bus.
void pauseBriefly() {
  for (int step = 0; step < 16; ++step) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::atomic_signal_fence(std::memory_order_seq_cst);
#endif
  }
}

// True once ready() holds, looking again after each pause for up to SPIN_TIME; the lock is held
// for each look and released between them.
template <class Ready>
bool spinUntil(std::unique_lock<std::mutex>& lock, Ready ready) {
  auto end = std::chrono::steady_clock::now() + SPIN_TIME;
  for (;;) {
    if (ready()) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= end) {
      return false;
    }
    lock.unlock();
    pauseBriefly();
    lock.lock();
  }
}

} // namespace

// Closes the thread's queue when the thread ends, so that senders waiting on it are let go.
struct ThreadQueueCloser {
  std::shared_ptr<ThreadQueue> queue;
  ~ThreadQueueCloser() {
    if (queue) {
      {
        QueueRegistry& queues = registry();
        std::lock_guard lock(queues.mutex);
        queues.queues.erase(queue->threadId());
      }
      queue->close();
    }
  }
};

namespace {
thread_local ThreadQueueCloser currentQueue;
}

ThreadQueue::ThreadQueue() : m_threadId(GetCurrentThreadId()), m_processor(sched_getcpu()) {}

bool ThreadQueue::seenOnThisProcessor() const {
  const int processor = m_processor.load(std::memory_order_relaxed);
  return processor >= 0 && processor == sched_getcpu();
}

ThreadQueue::~ThreadQueue() = default;

std::shared_ptr<ThreadQueue> ThreadQueue::current() {
  if (!currentQueue.queue) {
    currentQueue.queue = std::make_shared<ThreadQueue>();
    QueueRegistry& queues = registry();
    std::lock_guard lock(queues.mutex);
    queues.queues[currentQueue.queue->threadId()] = currentQueue.queue;
  }
  return currentQueue.queue;
}

std::shared_ptr<ThreadQueue> ThreadQueue::ofThread(DWORD threadId) {
  QueueRegistry& queues = registry();
  std::lock_guard lock(queues.mutex);
  auto it = queues.queues.find(threadId);
  return it == queues.queues.end() ? nullptr : it->second.lock();
}

ThreadQueue* ThreadQueue::currentIfAny() { return currentQueue.queue.get(); }

bool ThreadQueue::post(const MSG& message) {
  {
    std::lock_guard lock(m_mutex);
    if (m_closed) {
      return false;
    }
    m_posted.push_back(message);
  }
  m_wakeUp.notify_all();
  return true;
}

bool ThreadQueue::send(const std::shared_ptr<SentMessage>& message) {
  {
    std::lock_guard lock(m_mutex);
    if (m_closed) {
      return false;
    }
    m_sent.push_back(message);
  }
  m_wakeUp.notify_all();
  return true;
}

bool ThreadQueue::postInput(const InputEvent& event) {
  {
    std::lock_guard lock(m_mutex);
    if (m_closed) {
      return false;
    }
    m_input.push_back(event);
  }
  m_wakeUp.notify_all();
  return true;
}

void ThreadQueue::postQuit(int exitCode) {
  {
    std::lock_guard lock(m_mutex);
    m_quit = true;
    m_quitCode = exitCode;
  }
  m_wakeUp.notify_all();
}

void ThreadQueue::notePaint() {
  {
    std::lock_guard lock(m_mutex);
    m_paintPending = true;
    ++m_paintChanges;
  }
  m_wakeUp.notify_all();
}

void ThreadQueue::wake() { m_wakeUp.notify_all(); }

void ThreadQueue::complete(SentMessage& message, LRESULT result, bool delivered) {
  {
    std::lock_guard lock(m_mutex);
    message.result = result;
    message.delivered = delivered;
    message.done = true;
  }
  m_wakeUp.notify_all();
}

void ThreadQueue::abandonSentTo(HWND window) {
  std::vector<std::shared_ptr<SentMessage>> abandoned;
  {
    std::lock_guard lock(m_mutex);
    for (auto it = m_sent.begin(); it != m_sent.end();) {
      if ((*it)->window == window) {
        abandoned.push_back(std::move(*it));
        it = m_sent.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& message : abandoned) {
    message->sender->complete(*message, 0, false);
  }
}

std::shared_ptr<SentMessage> ThreadQueue::takeSent() {
  std::lock_guard lock(m_mutex);
  if (m_sent.empty()) {
    return nullptr;
  }
  std::shared_ptr<SentMessage> message = std::move(m_sent.front());
  m_sent.pop_front();
  return message;
}

bool ThreadQueue::takePosted(MSG& message, HWND filterWindow, UINT filterMin, UINT filterMax, bool remove) {
  std::lock_guard lock(m_mutex);
  for (auto it = m_posted.begin(); it != m_posted.end(); ++it) {
    if (filterAccepts(filterWindow, filterMin, filterMax, it->hwnd, it->message)) {
      message = *it;
      if (remove) {
        m_posted.erase(it);
      }
      return true;
    }
  }
  return false;
}

bool ThreadQueue::takeInput(InputEvent& event, HWND filterWindow, UINT filterMin, UINT filterMax, bool remove) {
  std::lock_guard lock(m_mutex);
  for (auto it = m_input.begin(); it != m_input.end(); ++it) {
    // Display notifications (close, resize, move, expose) are handled by the window manager itself
    // and never filtered away, so that a modal loop with a filter still keeps windows current.
    if (it->kind != InputEvent::Kind::Message ||
        filterAccepts(filterWindow, filterMin, filterMax, it->message.hwnd, it->message.message)) {
      event = *it;
      if (remove) {
        m_input.erase(it);
      }
      return true;
    }
  }
  return false;
}

bool ThreadQueue::takeQuit(int& exitCode, bool remove) {
  std::lock_guard lock(m_mutex);
  if (!m_quit) {
    return false;
  }
  exitCode = m_quitCode;
  if (remove) {
    m_quit = false;
  }
  return true;
}

bool ThreadQueue::paintPending(std::uint64_t& changes) const {
  std::lock_guard lock(m_mutex);
  changes = m_paintChanges;
  return m_paintPending;
}

void ThreadQueue::paintDone(std::uint64_t changes) {
  std::lock_guard lock(m_mutex);
  if (m_paintChanges == changes) {
    m_paintPending = false;
  }
}

bool ThreadQueue::hasWorkLocked(std::optional<std::uint64_t> paintSeen) const {
  bool paint = paintSeen ? m_paintChanges != *paintSeen : m_paintPending;
  return !m_sent.empty() || !m_posted.empty() || !m_input.empty() || m_quit || paint;
}

void ThreadQueue::waitForWork(std::optional<std::chrono::steady_clock::time_point> deadline,
                              std::optional<std::uint64_t> paintSeen) {
  m_processor.store(sched_getcpu(), std::memory_order_relaxed);
  std::unique_lock lock(m_mutex);
  auto hasWork = [this, paintSeen] { return hasWorkLocked(paintSeen); };
  if (spinUntil(lock, hasWork)) {
    return;
  }
  if (deadline) {
    m_wakeUp.wait_until(lock, *deadline, hasWork);
  } else {
    m_wakeUp.wait(lock, hasWork);
  }
}

bool ThreadQueue::waitForReply(SentMessage& reply, std::optional<std::chrono::steady_clock::time_point> deadline,
                               bool blockSent) {
  for (;;) {
    std::shared_ptr<SentMessage> incoming;
    {
      std::unique_lock lock(m_mutex);
      auto ready = [&] { return reply.done || (!blockSent && !m_sent.empty()); };
      if (reply.lookFirst && spinUntil(lock, ready)) {
        // answered, or a message sent to this thread, while still looking
      } else if (deadline) {
        if (!m_wakeUp.wait_until(lock, *deadline, ready)) {
          return false;
        }
      } else {
        m_wakeUp.wait(lock, ready);
      }
      if (reply.done) {
        return true;
      }
      incoming = std::move(m_sent.front());
      m_sent.pop_front();
    }
    deliverSentMessage(*incoming);
  }
}

void ThreadQueue::setKeyState(bool shift, bool control, bool alt) {
  std::lock_guard lock(m_mutex);
  m_shift = shift;
  m_control = control;
  m_alt = alt;
}

bool ThreadQueue::shiftDown() const {
  std::lock_guard lock(m_mutex);
  return m_shift;
}

bool ThreadQueue::controlDown() const {
  std::lock_guard lock(m_mutex);
  return m_control;
}

bool ThreadQueue::altDown() const {
  std::lock_guard lock(m_mutex);
  return m_alt;
}

void ThreadQueue::close() {
  std::deque<std::shared_ptr<SentMessage>> abandoned;
  {
    std::lock_guard lock(m_mutex);
    m_closed = true;
    abandoned.swap(m_sent);
  }
  for (auto& message : abandoned) {
    message->sender->complete(*message, 0, false);
  }
}

} // namespace platform
