#pragma once
// The bare kernel-event ping-pong between two threads (one signals and waits; the partner wakes and
// signals back): the baseline of the round-trip benchmarks.

#include "platform/api/Kernel.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace bench {

inline void eventPingPong(benchmark::State& state) {
  HANDLE ping = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE pong = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  bool stop = false; // written before the last ping; the event orders it for the partner
  std::thread partner([&] {
    for (;;) {
      WaitForSingleObject(ping, INFINITE);
      if (stop) {
        return;
      }
      SetEvent(pong);
    }
  });
  for (auto _ : state) {
    SetEvent(ping);
    WaitForSingleObject(pong, INFINITE);
  }
  stop = true;
  SetEvent(ping);
  partner.join();
  CloseHandle(ping);
  CloseHandle(pong);
}

} // namespace bench
