// Sending, posting and taking messages: the thread's side of the queues.

#include "platform/api/Kernel.h"
#include "platform/api/User.h"
#include "platform/user/LockedWindow.h"
#include "platform/user/Pointer.h"
#include "platform/user/ThreadQueue.h"
#include "platform/user/ThreadTimers.h"
#include "platform/user/WindowInternals.h"
#include "platform/user/WindowManager.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <map>
#include <mutex>

namespace platform {

namespace {

struct Target {
  WNDPROC procedure = nullptr;
  std::shared_ptr<ThreadQueue> queue;
};

// The window's procedure and queue; false (with ERROR_INVALID_WINDOW_HANDLE unless quiet) for a
// window that is gone or belongs to no thread (the desktop).
bool findTarget(HWND window, Target& target, LockedWindow::Lookup lookup = LockedWindow::Lookup::NotDesktop) {
  LockedWindow found(window, lookup);
  if (!found) {
    return false;
  }
  if (!found->queue) {
    if (lookup != LockedWindow::Lookup::Quietly) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    }
    return false;
  }
  // Both values are copied out for use after the lookup ends; the shared pointer keeps the queue
  // alive even if the window goes meanwhile.
  target.procedure = found->procedure;
  target.queue = found->queue;
  return true;
}

bool isCurrentThread(const ThreadQueue& queue) { return queue.threadId() == GetCurrentThreadId(); }

// Sends across threads and waits; false when the receiver is gone or the deadline passed.
bool sendAcross(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const std::shared_ptr<ThreadQueue>& receiver,
                std::optional<std::chrono::steady_clock::time_point> deadline, bool blockSent, LRESULT& result) {
  auto sent = std::make_shared<SentMessage>();
  sent->window = window;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->sender = ThreadQueue::current();
  // Looking before sleeping pays only while the receiver can run elsewhere. If it was last seen on
  // this processor, spinning would hold it up, so the wait sleeps at once.
  sent->lookFirst = !receiver->seenOnThisProcessor();
  if (!receiver->send(sent)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // The window may have gone while the message was being queued; its destruction answers only
  // what it found queued, so take this one back (answered 0) if nobody took it yet.
  if (!IsWindow(window)) {
    receiver->abandonSentTo(window);
  }
  // Unless blockSent is set, this thread delivers messages sent to it while it waits, so two
  // threads sending to each other do not lock up. After a timeout the receiver may still hold the
  // message; shared ownership keeps it alive for a late complete().
  if (!sent->sender->waitForReply(*sent, deadline, blockSent)) {
    SetLastError(ERROR_TIMEOUT);
    return false;
  }
  if (!sent->delivered) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  result = sent->result;
  return true;
}

} // namespace

LRESULT callProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Target target;
  if (!findTarget(window, target, LockedWindow::Lookup::Quietly) || target.procedure == nullptr) {
    return 0;
  }
  return target.procedure(window, message, wParam, lParam);
}

// Runs on the receiving thread, after nextMessage or waitForReply has taken the message off the
// queue. A sender without a deadline sleeps until complete() is called, so each way out must
// answer.
void deliverSentMessage(SentMessage& message) {
  Target target;
  // The window may have gone since the send, so it is looked up again. A window of this thread
  // with no procedure counts as delivered with 0; a vanished one makes the send fail.
  bool ours = findTarget(message.window, target, LockedWindow::Lookup::Quietly) && isCurrentThread(*target.queue);
  if (!ours || target.procedure == nullptr) {
    message.sender->complete(message, 0, ours);
    return;
  }
  // However the procedure leaves, the sender is answered (0 unless it returned) and the depth
  // is back: a procedure that throws must not leave its sender waiting for ever.
  class Answer {
  public:
    Answer(SentMessage& sent, ThreadQueue& receiver) : m_sent(sent), m_receiver(receiver) { ++m_receiver.sendDepth(); }
    ~Answer() {
      --m_receiver.sendDepth();
      m_sent.sender->complete(m_sent, m_result, true);
    }
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    void set(LRESULT result) { m_result = result; }

  private:
    SentMessage& m_sent;
    ThreadQueue& m_receiver;
    LRESULT m_result = 0;
  };
  Answer answer(message, *ThreadQueue::current());
  answer.set(target.procedure(message.window, message.message, message.wParam, message.lParam));
}

// Tries the sources in a fixed order: sent messages, posted ones, input, quit, paint, timers.
// After work that gives the caller no message it starts again from the top, so anything earlier in
// the order that arrived meanwhile goes first. With wait set it returns only with a message.
bool nextMessage(MSG& message, HWND filterWindow, UINT filterMin, UINT filterMax, bool remove, bool wait) {
  std::shared_ptr<ThreadQueue> queue = ThreadQueue::current();
  for (;;) {
    if (std::shared_ptr<SentMessage> sent = queue->takeSent()) {
      deliverSentMessage(*sent);
      continue;
    }
    if (queue->takePosted(message, filterWindow, filterMin, filterMax, remove)) {
      return true;
    }
    InputEvent event;
    // This first look leaves the event queued, because its kind decides whether it is taken. New
    // input joins at the back, so a second call with the same filter finds the same event.
    if (queue->takeInput(event, filterWindow, filterMin, filterMax, false)) {
      if (event.kind == InputEvent::Kind::Close) {
        // A close request comes out as the system command the close button gives.
        if (remove) {
          queue->takeInput(event, filterWindow, filterMin, filterMax, true);
        }
        message = MSG{event.message.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0, event.message.time, POINT{0, 0}};
        return true;
      }
      // These events are taken and handled even for a peek, since they are not handed to the
      // caller.
      if (event.kind != InputEvent::Kind::Message) {
        queue->takeInput(event, filterWindow, filterMin, filterMax, true);
        handleDisplayEvent(event);
        continue;
      }
      if (remove) {
        queue->takeInput(event, filterWindow, filterMin, filterMax, true);
      }
      UINT kind = event.message.message;
      // The key state follows the message handed out, not the newest input. If A is pressed with
      // Shift and the release of Shift is still queued, shiftDown() stays true while the A message
      // is handled.
      if (kind >= WM_KEYDOWN && kind <= WM_SYSCHAR) {
        queue->setKeyState(event.shift, event.control, event.alt);
      }
      message = event.message;
      return true;
    }
    int exitCode = 0;
    // Quit is a flag, not a queued message, so posted messages and input that the filter accepts
    // come out first. The flag is not looked at when the caller asks for one window, and the
    // message range does not apply to it.
    if (filterWindow == nullptr && queue->takeQuit(exitCode, remove)) {
      message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, GetTickCount(), POINT{0, 0}};
      return true;
    }
    // Paint comes last, and only for a window the filter takes: a window it cannot take is no
    // work for this caller until something else is invalidated.
    std::uint64_t paintSeen = 0;
    std::optional<std::uint64_t> paintElsewhere;
    if (queue->paintPending(paintSeen)) {
      HWND any = nullptr;
      HWND window = nullptr;
      {
        WindowManager& manager = WindowManager::instance();
        std::lock_guard lock(manager.mutex());
        any = manager.firstWindowNeedingPaint(*queue);
        if (any != nullptr && filterAccepts(nullptr, filterMin, filterMax, any, WM_PAINT)) {
          window = filterWindow == nullptr ? any : manager.windowNeedingPaint(*queue, filterWindow);
        }
      }
      if (window) {
        // Nothing is dequeued, whatever remove says: the window goes on needing paint until
        // something such as BeginPaint clears it, and until then WM_PAINT can come out again.
        message = MSG{window, WM_PAINT, 0, 0, GetTickCount(), POINT{0, 0}};
        return true;
      }
      if (any == nullptr) {
        // The count was read before the search. If it was 5 and another thread has since
        // invalidated a window, making it 6, paintDone(5) leaves the flag set and that paint is
        // not lost.
        queue->paintDone(paintSeen);
      } else {
        // With this count waitForWork waits for a newer invalidation. The pending flag stays set
        // for the other window and would otherwise end the wait at once, over and over.
        paintElsewhere = paintSeen;
      }
    }
    if (ThreadTimers::current().takeDue(message, filterWindow, filterMin, filterMax, remove)) {
      return true;
    }
    // Drawing is shown only when there is no message to hand out, which gathers several paints
    // into one update. It comes before the return too, so a loop that only peeks also gets its
    // drawing shown.
    flushDamage(*queue);
    if (!wait) {
      return false;
    }
    queue->waitForWork(ThreadTimers::current().nextDue(), paintElsewhere);
  }
}

} // namespace platform

using platform::ThreadQueue;
using platform::WindowManager;

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> queue;
  if (window == nullptr) {
    queue = ThreadQueue::current();
  } else {
    platform::Target target;
    if (!platform::findTarget(window, target)) {
      return FALSE;
    }
    queue = target.queue;
  }
  if (!queue->post(MSG{window, message, wParam, lParam, GetTickCount(), POINT{0, 0}})) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  // The calling thread's queue is made on demand, but another thread must already have one:
  // posting to a thread that has not yet used its queue fails.
  std::shared_ptr<ThreadQueue> queue =
      threadId == GetCurrentThreadId() ? ThreadQueue::current() : ThreadQueue::ofThread(threadId);
  if (!queue || !queue->post(MSG{nullptr, message, wParam, lParam, GetTickCount(), POINT{0, 0}})) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  platform::Target target;
  if (!platform::findTarget(window, target)) {
    return 0;
  }
  // On the window's own thread the procedure is called directly, without passing through the queue
  // or raising the send depth.
  if (platform::isCurrentThread(*target.queue)) {
    return target.procedure ? target.procedure(window, message, wParam, lParam) : 0;
  }
  LRESULT result = 0;
  platform::sendAcross(window, message, wParam, lParam, target.queue, std::nullopt, false, result);
  return result;
}

// The time limit covers only a send to another thread. A return of 0 means failure, so the
// procedure's own answer, which may be 0, goes through result.
LRESULT SendMessageTimeoutA(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeoutMilliseconds, DWORD_PTR* result) {
  platform::Target target;
  if (!platform::findTarget(window, target)) {
    return 0;
  }
  LRESULT answer = 0;
  if (platform::isCurrentThread(*target.queue)) {
    answer = target.procedure ? target.procedure(window, message, wParam, lParam) : 0;
  } else {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    if (!platform::sendAcross(window, message, wParam, lParam, target.queue, deadline, (flags & SMTO_BLOCK) != 0,
                              answer)) {
      return 0;
    }
  }
  if (result) {
    *result = static_cast<DWORD_PTR>(answer);
  }
  return 1;
}

// Gives -1 for bad arguments, which a plain while loop on the result takes for true; only WM_QUIT
// gives 0.
BOOL GetMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
  if (message == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (window != nullptr && !platform::LockedWindow(window)) {
    return -1;
  }
  platform::nextMessage(*message, window, filterMin, filterMax, true, true);
  return message->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (message == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return platform::nextMessage(*message, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0, false) ? TRUE
                                                                                                              : FALSE;
}

BOOL TranslateMessage(const MSG* message) {
  // Characters reach the queue from the display as WM_CHAR of their own, so there is nothing to
  // add here; the answer tells whether the message was a key message.
  if (message == nullptr) {
    return FALSE;
  }
  UINT kind = message->message;
  return kind == WM_KEYDOWN || kind == WM_KEYUP || kind == WM_SYSKEYDOWN || kind == WM_SYSKEYUP;
}

LRESULT DispatchMessageA(const MSG* message) {
  if (message == nullptr || message->hwnd == nullptr) {
    return 0;
  }
  platform::Target target;
  // A procedure is run only on the thread that owns its window, so a message copied to another
  // thread is refused.
  if (!platform::findTarget(message->hwnd, target) || !platform::isCurrentThread(*target.queue)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!target.procedure) {
    return 0;
  }
  // Noted before the procedure runs, so that a SetCursor inside it applies to this window's
  // surface.
  if (message->message >= WM_MOUSEMOVE && message->message <= WM_MOUSEWHEEL) {
    platform::notePointerOver(message->hwnd);
  }
  return target.procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

// A second call before the quit is taken replaces the exit code.
void PostQuitMessage(int exitCode) { ThreadQueue::current()->postQuit(exitCode); }

// Asking does not create a queue. The depth counts only messages delivered from other threads
// through deliverSentMessage.
BOOL InSendMessage() {
  ThreadQueue* queue = ThreadQueue::currentIfAny();
  return queue && queue->sendDepth() > 0 ? TRUE : FALSE;
}
