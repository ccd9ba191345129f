#include "app/ParallelProbes.h"

#include "app/Results.h"
#include "app/SiteProbe.h"
#include "lang/IOException.h"
#include "lang/Synchronized.h"
#include "net/ResolveHost.h"
#include "net/SocketLibrary.h"
#include "platform/api/Kernel.h"

#include <new>

namespace zarnok {

ParallelProbes::ParallelProbes(std::vector<std::string> addresses, int parallel, bool pingMode, int timeout, int loop,
                               tamsa::AddressFamilies families)
    : m_addresses(std::move(addresses)), m_parallel(parallel), m_timeout(timeout), m_loop(loop), m_families(families),
      m_stop(CreateEventA(nullptr, TRUE, FALSE, nullptr)), m_resultReady(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
      m_results(m_addresses.size()), m_known(m_addresses.size()) {
  if (pingMode) {
    try {
      m_ping.reset(new tamsa::ConcurrentPing(timeout, loop, m_stop));
    } catch (tamsa::IOException* exception) {
      std::unique_ptr<tamsa::IOException> owned(exception);
    }
  }
}

ParallelProbes::~ParallelProbes() {
  SetEvent(m_stop);
  // Not an interruptible wait: the pass is usually deleted because its worker was interrupted, and
  // the probe threads still use the echo client until they have seen the stop.
  for (std::unique_ptr<tamsa::Thread>& thread : m_threads) {
    WaitForSingleObject(thread->getHandle(), INFINITE);
  }
  m_threads.clear();
  m_ping.reset();
  CloseHandle(m_resultReady);
  CloseHandle(m_stop);
}

void ParallelProbes::start() {
  auto count = static_cast<int>(m_addresses.size());
  int threads = m_parallel < count ? m_parallel : count;
  // Made while there is memory: a probe that finds none later gives its row back into this room,
  // and the last one stops the pass with this failure.
  m_threads.reserve(static_cast<std::size_t>(threads));
  m_givenBack.reserve(static_cast<std::size_t>(threads));
  m_memoryFailure = LocalShortage::memoryFailure();
  for (int index = 0; index < threads; ++index) {
    std::unique_ptr<tamsa::Exception> failure;
    try {
      std::unique_ptr<tamsa::Thread> thread(new tamsa::Thread(this, true, PROBE_STACK_SIZE));
      {
        tamsa::Synchronized guard(this);
        ++m_running;
      }
      try {
        thread->start();
      } catch (...) {
        tamsa::Synchronized guard(this);
        --m_running;
        throw;
      }
      m_threads.push_back(std::move(thread));
      continue;
    } catch (tamsa::Exception* exception) {
      failure.reset(exception);
    } catch (const std::bad_alloc&) {
      if (m_threads.empty()) {
        throw;
      }
    }
    if (m_threads.empty()) {
      throw failure.release();
    }
    // The threads made take the rows in turn, so every row is still measured.
    m_shortage.fewerThreads(static_cast<int>(m_threads.size()), threads);
    return;
  }
}

bool ParallelProbes::waitFor(int row, HANDLE interrupt, int& result, Measurement* detail) {
  for (;;) {
    {
      tamsa::Synchronized guard(this);
      if (m_known[static_cast<std::size_t>(row)]) {
        result = m_results[static_cast<std::size_t>(row)].result;
        if (detail != nullptr) {
          *detail = m_results[static_cast<std::size_t>(row)];
        }
        return true;
      }
      if (m_failure) {
        throw m_failure.release();
      }
    }
    HANDLE waits[2] = {m_resultReady, interrupt};
    DWORD woken = WaitForMultipleObjects(interrupt != nullptr ? 2 : 1, waits, FALSE, INFINITE);
    if (woken != WAIT_OBJECT_0) {
      return false;
    }
  }
}

void ParallelProbes::run() {
  // A stop ends this thread's connects, receives, echoes and name lookups at once, so that the pass
  // that deletes the probes never waits on a resolver or a silent server.
  tamsa::watchInterruptForSockets(m_stop);
  for (;;) {
    std::size_t row;
    if (!takeRow(row)) {
      return;
    }
    if (WaitForSingleObject(m_stop, 0) == WAIT_OBJECT_0) {
      return;
    }
    Measurement result;
    try {
      result = measure(m_addresses[row]);
    } catch (const std::bad_alloc&) {
      // No memory for this probe: its row goes to the probes that run on, and this thread ends,
      // giving its own memory back. The last probe has nobody to hand it to: the pass stops.
      // Nothing here asks for memory: the room for the row and the failure were made beforehand.
      bool handedOn = false;
      {
        tamsa::Synchronized guard(this);
        if (m_running > 1) {
          m_givenBack.push_back(row);
          --m_running;
          handedOn = true;
        } else if (!m_failure) {
          m_failure = std::move(m_memoryFailure);
        }
      }
      if (handedOn) {
        try {
          m_shortage.noMemory();
        } catch (const std::bad_alloc&) {
        }
        return;
      }
      SetEvent(m_stop);
      SetEvent(m_resultReady);
      return;
    } catch (tamsa::Exception* exception) {
      // The probes cannot go on (the program's own shortage): they all stop, and the pass hears of it.
      std::unique_ptr<tamsa::Exception> owned(exception);
      {
        tamsa::Synchronized guard(this);
        if (!m_failure) {
          m_failure = std::move(owned);
        }
      }
      SetEvent(m_stop);
      SetEvent(m_resultReady);
      return;
    }
    if (WaitForSingleObject(m_stop, 0) == WAIT_OBJECT_0) {
      return; // cut short: not a result
    }
    {
      tamsa::Synchronized guard(this);
      m_results[row] = std::move(result);
      m_known[row] = true;
    }
    SetEvent(m_resultReady);
  }
}

bool ParallelProbes::takeRow(std::size_t& row) {
  tamsa::Synchronized guard(this);
  if (!m_givenBack.empty()) {
    row = m_givenBack.back();
    m_givenBack.pop_back();
    return true;
  }
  if (m_nextRow < static_cast<int>(m_addresses.size())) {
    row = static_cast<std::size_t>(m_nextRow++);
    return true;
  }
  // Ending under the same lock that a probe out of memory gives its row back under: one that sees
  // this thread still running can count on it to take the row.
  --m_running;
  return false;
}

Measurement ParallelProbes::measure(const std::string& address) {
  Measurement measured;
  SiteProbe connects(nullptr, m_timeout, m_loop, m_stop, nullptr, m_families, &m_shortage);
  if (!m_ping) {
    connects.measureFtp(address.c_str(), &measured);
    return measured;
  }
  tamsa::EchoTally tally;
  int time;
  try {
    tamsa::HostAddress first;
    if (m_families == tamsa::AddressFamilies::IPV4) {
      int host = tamsa::resolveHost(address.c_str());
      measured.address = SiteProbe::dotted(host);
      first = tamsa::HostAddress::ipv4(host);
    } else {
      first = tamsa::resolveAddresses(address.c_str(), m_families).front();
      if (first.isIpv6() && !m_ping->hasIpv6()) {
        connects.measureFtp(address.c_str(), &measured);
        measured.address = SiteProbe::textOf(first);
        return measured;
      }
      measured.address = SiteProbe::textOf(first);
    }
    time = measureEchoes(first, tally);
  } catch (tamsa::IOException* exception) {
    std::unique_ptr<tamsa::IOException> owned(exception);
    if (LocalShortage::isShortage(owned->getCode())) {
      throw owned.release();
    }
    measured.result = owned->getCode() == HOST_NOT_FOUND_CODE ? RESULT_NOT_FOUND : RESULT_FAILED;
    return measured;
  }
  measured.result = time == tamsa::ConcurrentPing::UNREACHABLE ? RESULT_FAILED : time < 0 ? RESULT_TIMEOUT : time;
  measured.sent = tally.sent;
  measured.answered = tally.answered;
  measured.microseconds = measured.result < RESULT_TIMEOUT ? tally.meanMicroseconds() : -1;
  return measured;
}

int ParallelProbes::measureEchoes(const tamsa::HostAddress& host, tamsa::EchoTally& tally) {
  for (;;) {
    // The echoes in flight hold their share of the system's buffers as a socket holds a descriptor.
    const unsigned long long closesBefore = m_shortage.closes();
    m_shortage.opened();
    try {
      int time = host.isIpv6() ? m_ping->measure6(host, &tally) : m_ping->measure(host.getIpv4(), &tally);
      m_shortage.closed();
      return time;
    } catch (const std::bad_alloc&) {
      m_shortage.closed();
      throw;
    } catch (tamsa::IOException* exception) {
      std::unique_ptr<tamsa::IOException> owned(exception);
      if (!LocalShortage::isShortage(owned->getCode())) {
        m_shortage.closed();
        throw owned.release();
      }
      // The system had no room for an echo: the mirror is measured again, from its first echo,
      // once another probe's echoes are done; with none in flight the shortage stops the pass.
      m_shortage.refused();
      if (!m_shortage.waitForSocket(m_stop, owned->getCode(), closesBefore)) {
        throw owned.release();
      }
    }
  }
}

} // namespace zarnok
