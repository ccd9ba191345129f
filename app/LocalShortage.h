#pragma once
// The program's own shortage, met while measuring: descriptors (EMFILE, ENFILE), buffers or memory
// (ENOBUFS, ENOMEM) and threads. It is never a mirror's result: a probe that meets it waits until
// another probe of the pass gives a socket back and tries again, and the pass goes on with the
// probe threads it could make. Standard error hears of each kind once per pass.
//
// Threads: one per pass, shared by its probe threads (any of them may call any member) and the
// measurement worker.

#include "lang/Object.h"
#include "platform/api/Types.h"

#include <string>

namespace zarnok {

class LocalShortage : public tamsa::Object {
public:
  LocalShortage();
  LocalShortage(const LocalShortage&) = delete;
  LocalShortage& operator=(const LocalShortage&) = delete;
  ~LocalShortage() override;

  // Whether an IOException's code is such a shortage (WSAEMFILE 10024, WSAENOBUFS 10055).
  static bool isShortage(int code);

  // A probe holds a socket from opened until closed.
  void opened();
  void closed();
  // After a shortage: waits until another probe closes a socket and gives true, to try again; false
  // at once when no socket of the pass is open (waiting could not help), or when stop is set.
  bool waitForSocket(HANDLE stop, int code);
  // Says once that only made of wanted probe threads could be started.
  void fewerThreads(int made, int wanted);

private:
  // Writes the line the first time a kind of shortage is met.
  void sayOnce(bool& said, const std::string& line);

  HANDLE m_socketClosed; // auto reset: one waiting probe may try again per socket closed
  // Under the monitor:
  int m_openSockets = 0;
  bool m_saidDescriptors = false;
  bool m_saidBuffers = false;
  bool m_saidThreads = false;
};

} // namespace zarnok
