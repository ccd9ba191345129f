// One cross-thread SendMessageA round trip (a worker sends to the window thread waiting in
// GetMessageA, and the result comes back), next to two baselines measured in the same run: the
// bare kernel-event ping-pong between two threads (each side sleeps), and a ping-pong over one
// atomic word where each side spins, yielding, for the other (nobody sleeps: the floor of a round
// trip). The goal is at most 2 times the event ping-pong; the ratios are printed at the end, with
// the processor time a window thread spends while it waits for messages.

#include "bench/common/EventPingPong.h"
#include "bench/common/RecordingReporter.h"
#include "platform/api/Kernel.h"
#include "platform/api/User.h"
#include "platform/display/headless/HeadlessDisplay.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <future>
#include <thread>

namespace {

constexpr UINT WM_ECHO = WM_APP + 1;

LRESULT echoProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ECHO) {
    return lParam + 1;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// A thread with one window, running the message loop until told to stop.
class WindowThread {
public:
  WindowThread() {
    std::promise<HWND> made;
    std::future<HWND> window = made.get_future();
    m_thread = std::thread([this, made = std::move(made)]() mutable {
      m_threadId = GetCurrentThreadId();
      made.set_value(
          CreateWindowExA(0, "SendBenchWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
      timespec start{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
      MSG message{};
      while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        DispatchMessageA(&message);
      }
      timespec end{};
      clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
      m_cpuNanoseconds = (end.tv_sec - start.tv_sec) * 1000000000LL + (end.tv_nsec - start.tv_nsec);
      DestroyWindow(m_window);
    });
    m_window = window.get();
  }
  // Ends the loop; answers the processor time the thread used while it ran.
  long long stop() {
    PostThreadMessageA(m_threadId, WM_QUIT, 0, 0);
    m_thread.join();
    return m_cpuNanoseconds;
  }
  HWND window() const { return m_window; }

private:
  std::thread m_thread;
  DWORD m_threadId = 0;
  HWND m_window = nullptr;
  long long m_cpuNanoseconds = 0;
};

void sendRoundTrip(benchmark::State& state) {
  WindowThread owner;
  LPARAM value = 0;
  for (auto _ : state) {
    value = SendMessageA(owner.window(), WM_ECHO, 0, value);
  }
  benchmark::DoNotOptimize(value);
  owner.stop();
}
BENCHMARK(sendRoundTrip)->UseRealTime()->MinTime(1.0);

void spinningPingPong(benchmark::State& state) {
  std::atomic<int> turn{0}; // 1: the partner's turn, 0: ours, -1: stop
  std::thread partner([&] {
    for (;;) {
      int seen = turn.load(std::memory_order_acquire);
      if (seen == -1) {
        return;
      }
      if (seen == 1) {
        turn.store(0, std::memory_order_release);
      } else {
        std::this_thread::yield();
      }
    }
  });
  for (auto _ : state) {
    turn.store(1, std::memory_order_release);
    while (turn.load(std::memory_order_acquire) != 0) {
      std::this_thread::yield();
    }
  }
  turn.store(-1, std::memory_order_release);
  partner.join();
}
BENCHMARK(spinningPingPong)->UseRealTime()->MinTime(1.0);
BENCHMARK(bench::eventPingPong)->Name("eventPingPong")->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
  platform::useHeadlessDisplay(platform::HeadlessOptions{});
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = echoProcedure;
  windowClass.lpszClassName = "SendBenchWindow";
  RegisterClassA(&windowClass);

  benchmark::Initialize(&argc, argv);
  bench::RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  double send = reporter.nanosecondsOf("sendRoundTrip");
  double bare = reporter.nanosecondsOf("eventPingPong");
  double spinning = reporter.nanosecondsOf("spinningPingPong");
  if (send > 0 && bare > 0 && spinning > 0) {
    std::printf("SendMessageA round trip %.0f ns, bare event ping-pong %.0f ns: ratio %.2f (goal at most 2.00)\n", send,
                bare, send / bare);
    std::printf("spinning ping-pong %.0f ns: the round trip is %.1f x that floor\n", spinning, send / spinning);
  }

  // A window thread with nothing to do sleeps in GetMessageA.
  WindowThread idle;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  long long used = idle.stop();
  std::printf("window thread waiting 500 ms for messages used %.3f ms of processor time\n", used / 1e6);
  return 0;
}
