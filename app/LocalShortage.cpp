/*
 * Lets probes that could not get a socket wait until another one closes, and reports each kind of
 * shortage once on standard error. The counts of open sockets and of closes share one mutex with
 * the flags of what was said. A caller reads closes before its attempt and, if that fails, passes
 * the number to waitForSocket.
 */
#include "app/LocalShortage.h"

#include "lang/Messages.h"
#include "lang/WsaIOException.h"
#include "platform/api/Kernel.h"
#include "platform/api/Winsock.h"

namespace zarnok {

namespace {

constexpr int TOO_MANY_FILES_CODE = 10024;
constexpr int NO_BUFFERS_CODE = 10055;

} // namespace

bool LocalShortage::isShortage(int code) { return code == TOO_MANY_FILES_CODE || code == NO_BUFFERS_CODE; }

void LocalShortage::opened() {
  std::lock_guard guard(m_mutex);
  ++m_openSockets;
}

void LocalShortage::closed() {
  {
    std::lock_guard guard(m_mutex);
    --m_openSockets;
    ++m_closes;
  }
  m_socketClosed.notify_all();
}

unsigned long long LocalShortage::closes() {
  std::lock_guard guard(m_mutex);
  return m_closes;
}

// Takes back what opened counted, without counting a close, since no socket was freed. Waiters are
// still woken: if no socket is open now, they must give up.
void LocalShortage::refused() {
  {
    std::lock_guard guard(m_mutex);
    --m_openSockets;
  }
  m_socketClosed.notify_all();
}

bool LocalShortage::waitForSocket(HANDLE stop, int code, unsigned long long closesBefore) {
  std::unique_lock lock(m_mutex);
  if (code == TOO_MANY_FILES_CODE) {
    sayOnce(m_saidDescriptors,
            tamsa::translated("the program ran short of open files (too many open files); its probes take turns"));
  } else {
    sayOnce(m_saidBuffers,
            tamsa::translated("the system ran short of network buffers or memory; the probes take turns"));
  }
  // Every close is counted, so that none is lost between the attempt and this wait.
  while (m_closes <= closesBefore) {
    // With no socket open there is no close to wait for, so waiting on could last forever.
    if (m_openSockets <= 0) {
      return false;
    }
    // Signalling stop does not wake this condition, so the wait is cut into 50 ms pieces to look
    // at it.
    m_socketClosed.wait_for(lock, std::chrono::milliseconds(50));
    if (m_closes <= closesBefore && stop != nullptr && WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) {
      return false;
    }
  }
  // With closesBefore 7 and 8 closes counted by now, the loop is skipped and the caller can retry
  // at once.
  return true;
}

void LocalShortage::fewerThreads(int made, int wanted) {
  std::lock_guard guard(m_mutex);
  sayOnce(m_saidThreads, tamsa::translated("the program ran short of threads or memory: %s of %s probe threads "
                                           "could be started, and they measure every mirror",
                                           {std::to_string(made), std::to_string(wanted)}));
}

void LocalShortage::noMemory() {
  std::lock_guard guard(m_mutex);
  sayOnce(m_saidMemory, tamsa::translated("the program ran short of memory: a probe thread ended, and the others "
                                          "measure its mirror"));
}

std::unique_ptr<tamsa::Exception> LocalShortage::memoryFailure() {
  // The socket library's word for a system out of buffers or memory, as a failed send gives it.
  WSASetLastError(NO_BUFFERS_CODE);
  return std::unique_ptr<tamsa::Exception>(new tamsa::WsaIOException());
}

// The caller must hold m_mutex, which guards the flag and keeps two threads from both writing the
// line.
void LocalShortage::sayOnce(bool& said, const std::string& line) {
  if (said) {
    return;
  }
  said = true;
  const std::string text = "zarnok-mirrors: " + line + "\n";
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  WriteFile(error, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

} // namespace zarnok
