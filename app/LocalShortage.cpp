#include "app/LocalShortage.h"

#include "lang/Messages.h"
#include "lang/Synchronized.h"
#include "platform/api/Kernel.h"

namespace zarnok {

namespace {

constexpr int TOO_MANY_FILES_CODE = 10024;
constexpr int NO_BUFFERS_CODE = 10055;

} // namespace

LocalShortage::LocalShortage() : m_socketClosed(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {}

LocalShortage::~LocalShortage() {
  if (m_socketClosed != nullptr) {
    CloseHandle(m_socketClosed);
  }
}

bool LocalShortage::isShortage(int code) { return code == TOO_MANY_FILES_CODE || code == NO_BUFFERS_CODE; }

void LocalShortage::opened() {
  tamsa::Synchronized guard(this);
  ++m_openSockets;
}

void LocalShortage::closed() {
  {
    tamsa::Synchronized guard(this);
    --m_openSockets;
  }
  SetEvent(m_socketClosed);
}

bool LocalShortage::waitForSocket(HANDLE stop, int code) {
  {
    tamsa::Synchronized guard(this);
    if (code == TOO_MANY_FILES_CODE) {
      sayOnce(m_saidDescriptors,
              tamsa::translated("the program ran short of open files (too many open files); its probes take turns"));
    } else {
      sayOnce(m_saidBuffers,
              tamsa::translated("the system ran short of network buffers or memory; the probes take turns"));
    }
    if (m_openSockets <= 0 || m_socketClosed == nullptr) {
      return false;
    }
  }
  // A socket closed between the count and this wait has left the event set: the wait ends at once.
  HANDLE waits[2] = {m_socketClosed, stop};
  DWORD woken = WaitForMultipleObjects(stop != nullptr ? 2 : 1, waits, FALSE, INFINITE);
  return woken == WAIT_OBJECT_0;
}

void LocalShortage::fewerThreads(int made, int wanted) {
  tamsa::Synchronized guard(this);
  sayOnce(m_saidThreads, tamsa::translated("the program ran short of threads or memory: %s of %s probe threads "
                                           "could be started, and they measure every mirror",
                                           {std::to_string(made), std::to_string(wanted)}));
}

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
