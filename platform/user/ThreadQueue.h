#pragma once
// The message queues of one thread: sent messages waiting for this thread, posted messages,
// input from the display, the quit request and the hint that some window of the thread needs
// painting. Every producer locks, pushes and wakes through the one condition variable, which is
// also what the owning thread sleeps on while it waits for a message or for the reply to its own
// send. Only the owning thread takes messages out and calls window procedures.

#include "platform/api/User.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

class ThreadQueue;

// One message sent to a window of another thread. The receiver fills in the result; the sender
// sleeps on its own queue until `done`, which the receiver sets under the sender's queue lock.
struct SentMessage {
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::shared_ptr<ThreadQueue> sender;
  LRESULT result = 0;
  bool done = false;      // guarded by the sender's queue lock
  bool delivered = false; // false when the receiver went away before handling it
  // Whether the sender looks for the answer before it sleeps: not when the receiver was last seen
  // on the sender's own processor, where the looking would only keep it from running.
  bool lookFirst = true;
};

// Input from the display, queued for the thread that owns the window.
struct InputEvent {
  enum class Kind { Message, Close, Resize, Move, Expose, Lost, State, Ping };
  Kind kind = Kind::Message;
  MSG message{}; // for Kind::Message: the window and the message made from the input; State: the
                 // SurfaceState in wParam; Ping: the token in lParam
  RECT area{};   // Resize: the new client size in right/bottom; Move: left/top; Expose: the area
  bool shift = false;
  bool control = false;
  bool alt = false;
};

class ThreadQueue {
public:
  ThreadQueue();
  ~ThreadQueue();
  ThreadQueue(const ThreadQueue&) = delete;
  ThreadQueue& operator=(const ThreadQueue&) = delete;

  // The calling thread's queue, made on first use and closed when the thread ends.
  static std::shared_ptr<ThreadQueue> current();
  // The calling thread's queue if it has one already.
  static ThreadQueue* currentIfAny();
  // The queue of a live thread that has made one, or null.
  static std::shared_ptr<ThreadQueue> ofThread(DWORD threadId);

  DWORD threadId() const { return m_threadId; }
  // Whether the queue's thread was last seen waiting for work on the calling thread's processor.
  bool seenOnThisProcessor() const;

  // Producers, any thread. Each returns false when the queue's thread has ended.
  bool post(const MSG& message);
  bool send(const std::shared_ptr<SentMessage>& message);
  bool postInput(const InputEvent& event);
  void postQuit(int exitCode);
  void notePaint();
  void wake();

  // Answers 0 to every message still waiting to be sent to this window (it is gone), so that no
  // sender waits for a thread that will never look at them.
  void abandonSentTo(HWND window);

  // Marks a sent message handled and wakes its sender. Called by the receiving thread.
  void complete(SentMessage& message, LRESULT result, bool delivered);

  // Owner thread only.
  std::shared_ptr<SentMessage> takeSent();
  bool takePosted(MSG& message, HWND filterWindow, UINT filterMin, UINT filterMax, bool remove);
  bool takeInput(InputEvent& event, HWND filterWindow, UINT filterMin, UINT filterMax, bool remove);
  bool takeQuit(int& exitCode, bool remove);
  // Whether some window of the thread may need painting, and the count of notePaint calls so far
  // (in `changes`), read together.
  bool paintPending(std::uint64_t& changes) const;
  // No window of the thread needs painting any more, as of the notePaint count given: a later
  // notePaint keeps the hint.
  void paintDone(std::uint64_t changes);

  // Sleeps until something arrives for this thread (a sent message, a posted message, input, the
  // quit request or a window to paint) or until the deadline. With `paintSeen`, the windows that
  // need painting now are ones the caller's filter cannot take: only a later notePaint counts.
  void waitForWork(std::optional<std::chrono::steady_clock::time_point> deadline,
                   std::optional<std::uint64_t> paintSeen = std::nullopt);
  // Sleeps until `reply` is done, handling messages sent to this thread meanwhile unless
  // `blockSent`. False when the deadline passed first.
  bool waitForReply(SentMessage& reply, std::optional<std::chrono::steady_clock::time_point> deadline, bool blockSent);

  // Keyboard state as of the last key message this thread took.
  void setKeyState(bool shift, bool control, bool alt);
  bool shiftDown() const;
  bool controlDown() const;
  bool altDown() const;

  // The sent message the thread is handling now, for InSendMessage.
  int& sendDepth() { return m_sendDepth; }

private:
  bool hasWorkLocked(std::optional<std::uint64_t> paintSeen = std::nullopt) const;
  void close();

  friend struct ThreadQueueCloser;

  const DWORD m_threadId;
  std::atomic<int> m_processor; // where the thread last waited for work, or made the queue
  mutable std::mutex m_mutex;
  std::condition_variable m_wakeUp;
  std::deque<std::shared_ptr<SentMessage>> m_sent;
  std::deque<MSG> m_posted;
  std::deque<InputEvent> m_input;
  bool m_quit = false;
  int m_quitCode = 0;
  bool m_paintPending = false;
  std::uint64_t m_paintChanges = 0;
  bool m_closed = false;
  bool m_shift = false;
  bool m_control = false;
  bool m_alt = false;
  int m_sendDepth = 0;
};

// Whether GetMessageA's filter lets a message through: the window (any when the filter's is null)
// and the range of messages (any when both ends are 0).
bool filterAccepts(HWND filterWindow, UINT filterMin, UINT filterMax, HWND window, UINT message);

// Handles one sent message on the receiving thread: calls the window procedure and completes it.
void deliverSentMessage(SentMessage& message);

} // namespace platform
