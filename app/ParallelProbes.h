#pragma once
// Measures the mirrors of a pass several at once and hands their results back in page order, so
// that the pass places each row exactly as it would after measuring one mirror after another.
// Up to `parallel` probe threads of its own take the rows in page order, one at a time, and
// measure each: by ICMP echo, all sharing one ConcurrentPing (each mirror's echoes a fixed interval
// apart, every send paced), or by timed TCP connects (one connection per thread at most).
//
// Threads: made, started, waited on and deleted by the pass on the measurement worker; the probe
// threads touch no window. Deleting it stops the probes in flight and waits for its threads, which
// end at once: an echo, a connect, a wait for a greeting and a name lookup all watch the stop. Their
// rows get no result.

#include "app/LocalShortage.h"
#include "app/Results.h"
#include "lang/Exception.h"
#include "lang/Object.h"
#include "net/ConcurrentPing.h"
#include "net/HostAddress.h"
#include "platform/api/Types.h"
#include "thread/Runnable.h"
#include "thread/Thread.h"

#include <memory>
#include <string>
#include <vector>

namespace zarnok {

class ParallelProbes : public tamsa::Object, public tamsa::Runnable {
public:
  // addresses: the rows' address texts in page order. pingMode asks for echoes; when the echo
  // client cannot be made every row is measured by TCP connects instead, as the one-after-another
  // pass does without its echo client.
  // families restricts the mirrors' addresses, as in the one-after-another pass.
  ParallelProbes(std::vector<std::string> addresses, int parallel, bool pingMode, int timeout, int loop,
                 tamsa::AddressFamilies families = tamsa::AddressFamilies::BOTH);
  ParallelProbes(const ParallelProbes&) = delete;
  ParallelProbes& operator=(const ParallelProbes&) = delete;
  ~ParallelProbes() override;

  // Starts the probe threads. Raises ApiException when one cannot be made (those made run on).
  // Starts the probe threads, each on a small stack. When the system will not make them all, the
  // ones made measure every row (said once on standard error); when it makes none, ApiException.
  void start();
  // Waits until the result of row (page order) is known and gives it, and the whole measurement
  // in detail when given; false when interrupt (may be null) is set first. A failure that stopped
  // the probes (the program's own shortage, with no probe left to wait for) is raised here, once.
  bool waitFor(int row, HANDLE interrupt, int& result, Measurement* detail = nullptr);

  // A probe thread's work: rows in turn until none is left or the probes are stopped.
  void run() override;

private:
  // A probe runs SiteProbe, Socket and the echo client, with no deep calls: 256 KiB is ample, and
  // 256 of them fit where the default 8 MiB stacks would take 2 GiB of address space.
  static constexpr unsigned PROBE_STACK_SIZE = 256 * 1024;

  // The next row for a probe thread: one given back first, then the next in page order; false
  // when none is left, and the thread counts as ended.
  bool takeRow(std::size_t& row);
  Measurement measure(const std::string& address);
  // The echoes of one host (ConcurrentPing's answer), taking turns with the other probes while the
  // system has no room for them.
  int measureEchoes(const tamsa::HostAddress& host, tamsa::EchoTally& tally);

  std::vector<std::string> m_addresses;
  int m_parallel;
  int m_timeout;
  int m_loop;
  tamsa::AddressFamilies m_families;
  HANDLE m_stop;        // manual reset: set once, when the probes are stopped
  HANDLE m_resultReady; // auto reset: set after each result is stored
  std::unique_ptr<tamsa::ConcurrentPing> m_ping;
  LocalShortage m_shortage;
  std::vector<std::unique_ptr<tamsa::Thread>> m_threads;
  // Under the monitor:
  std::unique_ptr<tamsa::Exception> m_failure;
  int m_nextRow = 0;
  int m_running = 0;                                 // probe threads started that have not ended taking rows
  std::vector<std::size_t> m_givenBack;              // rows of probes that had no memory to measure them
  std::unique_ptr<tamsa::Exception> m_memoryFailure; // the pass's failure if its last probe has none
  std::vector<Measurement> m_results;
  std::vector<bool> m_known;
};

} // namespace zarnok
