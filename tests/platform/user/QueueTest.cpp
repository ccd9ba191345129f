// The per-thread queues: sends across threads, sends while sending, time-outs, the quit message
// and the place of WM_PAINT among the other messages.

#include "TestDisplay.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

using testsupport::WindowThread;

namespace {

constexpr UINT WM_ECHO = WM_APP + 1;      // answers lParam + 1
constexpr UINT WM_SEND_BACK = WM_APP + 2; // sends WM_ECHO to the window in wParam, answers its result
constexpr UINT WM_STALL = WM_APP + 3;     // sets the event in wParam, then blocks until the one in lParam is set
constexpr UINT WM_RECORD = WM_APP + 4;    // records its wParam
constexpr UINT WM_THROW = WM_APP + 5;     // throws its wParam

std::atomic<DWORD> echoThread{0};

LRESULT queueProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_ECHO:
    echoThread = GetCurrentThreadId();
    return lParam + 1;
  case WM_SEND_BACK:
    return SendMessageA(reinterpret_cast<HWND>(wParam), WM_ECHO, 0, lParam);
  case WM_THROW:
    throw static_cast<int>(wParam);
  case WM_STALL:
    SetEvent(reinterpret_cast<HANDLE>(wParam));
    WaitForSingleObject(reinterpret_cast<HANDLE>(lParam), INFINITE);
    return 7;
  default:
    return DefWindowProcA(window, message, wParam, lParam);
  }
}

HWND makeQueueWindow() {
  testsupport::display();
  testsupport::registerClass("QueueTestWindow", queueProcedure);
  return CreateWindowExA(0, "QueueTestWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleA(nullptr),
                         nullptr);
}

TEST(Queue, SendFromWorkerIsHandledOnTheWindowThreadAndAnswered) {
  HWND window = nullptr;
  WindowThread owner([&] { window = makeQueueWindow(); });
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SendMessageA(window, WM_ECHO, 0, 41), 42);
  EXPECT_EQ(echoThread.load(), owner.threadId());
  DWORD_PTR result = 0;
  EXPECT_NE(SendMessageTimeoutA(window, WM_ECHO, 0, 99, SMTO_BLOCK, 1000, &result), 0);
  EXPECT_EQ(result, 100u);
  PostMessageA(window, WM_CLOSE, 0, 0);
  PostThreadMessageA(owner.threadId(), WM_QUIT, 5, 0);
  EXPECT_EQ(owner.join(), 5);
}

TEST(Queue, ThreadBlockedInItsOwnSendStillHandlesMessagesSentToIt) {
  // The worker's window is served by the worker while it waits for the window thread, which
  // sends back to the worker before it answers.
  HWND remote = nullptr;
  WindowThread owner([&] { remote = makeQueueWindow(); });
  HWND local = makeQueueWindow();
  EXPECT_EQ(SendMessageA(remote, WM_SEND_BACK, reinterpret_cast<WPARAM>(local), 10), 11);
  EXPECT_EQ(echoThread.load(), GetCurrentThreadId());
  DestroyWindow(local);
  PostThreadMessageA(owner.threadId(), WM_QUIT, 0, 0);
  owner.join();
}

TEST(Queue, BlockingSendTimesOutWhenTheOwnerIsStuckAndHandlesNothingMeanwhile) {
  HANDLE stalled = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HWND remote = nullptr;
  WindowThread owner([&] { remote = makeQueueWindow(); });
  PostMessageA(remote, WM_STALL, reinterpret_cast<WPARAM>(stalled), reinterpret_cast<LPARAM>(release));
  WaitForSingleObject(stalled, INFINITE);

  // While this thread waits under SMTO_BLOCK, a third thread's send to our window must wait too.
  HWND local = makeQueueWindow();
  std::atomic<bool> thirdAnswered{false};
  std::thread third([&] {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(local, WM_ECHO, 0, 1, SMTO_NORMAL, 5000, &ignored);
    thirdAnswered = true;
  });
  auto started = std::chrono::steady_clock::now();
  DWORD_PTR result = 123;
  SetLastError(0);
  LRESULT sent = SendMessageTimeoutA(remote, WM_ECHO, 0, 1, SMTO_BLOCK, 1000, &result);
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_EQ(result, 123u);
  EXPECT_GE(waited, std::chrono::milliseconds(990));
  EXPECT_FALSE(thirdAnswered.load());

  // The third thread's send is served once this thread takes its messages again: sent messages
  // are handled before the posted one comes out.
  PostMessageA(local, WM_RECORD, 0, 0);
  MSG message{};
  ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
  EXPECT_EQ(message.message, WM_RECORD);
  third.join();
  EXPECT_TRUE(thirdAnswered.load());
  SetEvent(release);
  DestroyWindow(local);
  PostThreadMessageA(owner.threadId(), WM_QUIT, 0, 0);
  owner.join();
  CloseHandle(release);
  CloseHandle(stalled);
}

TEST(Queue, SendToAGoneWindowOrAnEndedThreadReturnsAtOnce) {
  HWND window = nullptr;
  {
    WindowThread owner([&] { window = makeQueueWindow(); });
    PostThreadMessageA(owner.threadId(), WM_QUIT, 0, 0);
    owner.join();
  }
  // The thread ended with its window still there: nobody will ever answer.
  SetLastError(0);
  EXPECT_EQ(SendMessageA(window, WM_ECHO, 0, 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

  HWND local = makeQueueWindow();
  DestroyWindow(local);
  EXPECT_EQ(SendMessageA(local, WM_ECHO, 0, 1), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(PostMessageA(local, WM_ECHO, 0, 1));
}

TEST(Queue, DestroyingAWindowAnswersTheSendsStillWaitingForIt) {
  // The window thread destroys its window and then stops taking messages (as the program does
  // when it waits for its worker): a send that was already queued must not wait forever.
  HWND window = makeQueueWindow();
  HANDLE aboutToSend = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<LRESULT> answer{-1};
  std::atomic<pid_t> sender{0};
  std::thread worker([&] {
    sender = support::currentThreadId();
    SetEvent(aboutToSend);
    answer = SendMessageA(window, WM_ECHO, 0, 1);
  });
  WaitForSingleObject(aboutToSend, INFINITE);
  // The send is queued once the worker sleeps waiting for its answer.
  EXPECT_TRUE(support::untilAsleep(sender));
  EXPECT_EQ(answer.load(), -1) << "the send was answered before anyone took messages";
  DestroyWindow(window);
  worker.join();
  EXPECT_EQ(answer.load(), 0);
  CloseHandle(aboutToSend);
}

TEST(Queue, PostedMessagesComeFirstThenQuitAndPaintOnlyWhenNothingElseIsQueued) {
  HWND window = makeQueueWindow();
  ShowWindow(window, SW_SHOWNA);
  MSG message{};
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageA(&message);
  }
  InvalidateRect(window, nullptr, TRUE);
  PostMessageA(window, WM_RECORD, 1, 0);
  PostMessageA(window, WM_RECORD, 2, 0);
  std::vector<std::pair<UINT, WPARAM>> seen;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
    seen.emplace_back(message.message, message.wParam);
    DispatchMessageA(&message);
  }
  std::vector<std::pair<UINT, WPARAM>> expected{{WM_RECORD, 1}, {WM_RECORD, 2}, {WM_PAINT, 0}};
  EXPECT_EQ(seen, expected);

  // Once painted, the window asks for nothing more; a quit request ends GetMessageA with its code
  // after the posted messages before it.
  PostMessageA(window, WM_RECORD, 3, 0);
  PostQuitMessage(17);
  ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
  EXPECT_EQ(message.message, WM_RECORD);
  EXPECT_FALSE(GetMessageA(&message, nullptr, 0, 0));
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 17u);
  EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(window);
}

// The processor time the calling thread has used so far.
std::chrono::nanoseconds threadTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// A window that needs painting is no work for a GetMessageA whose filter cannot take its WM_PAINT
// (another window, or a range without WM_PAINT): the thread sleeps until its message comes, and
// the paint is still there for the next unfiltered call.
TEST(Queue, AFilterThatCannotTakeAWindowsPaintSleepsUntilItsOwnMessage) {
  HWND waiting = makeQueueWindow();
  HWND unpainted = makeQueueWindow();
  ShowWindow(waiting, SW_SHOWNA);
  ShowWindow(unpainted, SW_SHOWNA);
  MSG message{};
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    DispatchMessageA(&message);
  }
  struct Filter {
    HWND window;
    UINT first;
    UINT last;
  };
  const Filter filters[] = {{waiting, 0, 0}, {nullptr, WM_RECORD, WM_RECORD}};
  // The span the poster waits is what is measured, not a wait for something.
  constexpr auto span = std::chrono::milliseconds(300);
  for (const Filter& filter : filters) {
    InvalidateRect(unpainted, nullptr, TRUE);
    std::thread poster([&] {
      std::this_thread::sleep_for(span);
      PostMessageA(waiting, WM_RECORD, 9, 0);
    });
    auto before = threadTime();
    ASSERT_TRUE(GetMessageA(&message, filter.window, filter.first, filter.last));
    auto used = threadTime() - before;
    poster.join();
    EXPECT_EQ(message.message, WM_RECORD);
    EXPECT_EQ(message.hwnd, waiting);
    EXPECT_LT(used, span / 3) << "the thread spun for "
                              << std::chrono::duration_cast<std::chrono::milliseconds>(used).count()
                              << " ms of processor time while it waited";
    ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_PAINT));
    EXPECT_EQ(message.hwnd, unpainted);
    DispatchMessageA(&message);
  }
  DestroyWindow(waiting);
  DestroyWindow(unpainted);
}

TEST(Queue, ASendWhoseProcedureThrowsIsStillAnsweredAndTheReceiverLeavesTheSend) {
  // The exception goes on to the receiver's loop, as the toolkit's handlers may mean it to; the
  // sender gets 0 rather than waiting for a reply that would never come. The long time-out only
  // bounds the wait when that is broken.
  HWND window = makeQueueWindow();
  std::atomic<LRESULT> sent{-1};
  std::atomic<DWORD_PTR> result{99};
  std::thread sender([&] {
    DWORD_PTR answer = 99;
    sent = SendMessageTimeoutA(window, WM_THROW, 5, 0, SMTO_NORMAL, 30000, &answer);
    result = answer;
  });
  int thrown = 0;
  try {
    MSG message{};
    GetMessageA(&message, nullptr, 0, 0);
  } catch (int value) {
    thrown = value;
  }
  sender.join();
  EXPECT_EQ(thrown, 5);
  EXPECT_EQ(sent.load(), 1) << "the sender was not answered";
  EXPECT_EQ(result.load(), 0u);
  EXPECT_FALSE(InSendMessage());

  // The window still serves the next send as usual; the post after it ends this thread's wait.
  std::thread echo([&] {
    sent = SendMessageA(window, WM_ECHO, 0, 1);
    PostMessageA(window, WM_RECORD, 0, 0);
  });
  MSG message{};
  ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
  EXPECT_EQ(message.message, WM_RECORD);
  echo.join();
  EXPECT_EQ(sent.load(), 2);
  DestroyWindow(window);
}

} // namespace

namespace {

// Timers come as WM_TIMER to their window's procedure on its thread; a killed timer comes no more,
// and a timer set again keeps one entry. Timers are only for the calling thread's windows.
TEST(Queue, TimersComeToTheirWindowUntilKilled) {
  HWND window = makeQueueWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(SetTimer(window, 1, 10, nullptr), 1u);
  EXPECT_EQ(SetTimer(window, 2, 20, nullptr), 2u);
  EXPECT_EQ(SetTimer(window, 2, 30, nullptr), 2u); // the same timer, restarted
  // Runs the thread's messages until the timer with the given id comes; counts the others.
  auto until = [&](UINT_PTR id, int& others) {
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
      if (message.message == WM_TIMER && message.hwnd == window && message.wParam == id) {
        return;
      }
      others += message.message == WM_TIMER ? 1 : 0;
      DispatchMessageA(&message);
    }
  };
  int others = 0;
  until(1, others);
  EXPECT_TRUE(KillTimer(window, 1));
  EXPECT_FALSE(KillTimer(window, 1)) << "a timer killed twice";
  others = 0;
  until(2, others);
  until(2, others);
  EXPECT_EQ(others, 0) << "the killed timer still came";
  EXPECT_TRUE(KillTimer(window, 2));

  std::atomic<UINT_PTR> fromAnotherThread{99};
  std::thread([&] { fromAnotherThread = SetTimer(window, 3, 10, nullptr); }).join();
  EXPECT_EQ(fromAnotherThread.load(), 0u);
  EXPECT_EQ(SetTimer(window, 4, 10, [](HWND, UINT, UINT_PTR, DWORD) {}), 0u) << "timer procedures are not supported";
  DestroyWindow(window);
}

} // namespace
