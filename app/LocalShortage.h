#pragma once
// The program's own shortage, met while measuring: descriptors (EMFILE, ENFILE), buffers or memory
// (ENOBUFS, ENOMEM) and threads. It is never a mirror's result: a probe that meets it waits until
// another probe of the pass gives a socket back and tries again, and the pass goes on with the
// probe threads it could make. Standard error hears of each kind once per pass.
//
// Threads: one per pass, shared by its probe threads (any of them may call any member) and the
// measurement worker.

#include "lang/Exception.h"
#include "platform/api/Types.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace zarnok {

class LocalShortage {
public:
  LocalShortage() = default;
  LocalShortage(const LocalShortage&) = delete;
  LocalShortage& operator=(const LocalShortage&) = delete;

  // Whether an IOException's code is such a shortage (WSAEMFILE 10024, WSAENOBUFS 10055).
  static bool isShortage(int code);

  // A probe holds a socket from opened until closed (a measurement by echoes counts as one, from
  // its first send to its last reply).
  void opened();
  void closed();
  // An echo measurement, opened, that met the shortage: it gives up its place without counting as
  // a close, since it freed nothing that another probe could use.
  void refused();
  // How many sockets of the pass were closed so far: read before an attempt, it lets the wait
  // after a shortage count a close that came in between.
  unsigned long long closes();
  // After a shortage: waits until more than closesBefore sockets of the pass are closed and gives
  // true, to try again; false at once when no socket of the pass is open (waiting could not help),
  // or once stop is set (it is looked at every 50 ms).
  bool waitForSocket(HANDLE stop, int code, unsigned long long closesBefore);
  // Says once that only made of wanted probe threads could be started.
  void fewerThreads(int made, int wanted);
  // Says once that a probe thread found no memory and left its mirror to the others.
  void noMemory();
  // The failure of a pass whose last probe found no memory.
  static std::unique_ptr<tamsa::Exception> memoryFailure();

private:
  // Writes the line the first time a kind of shortage is met; m_mutex must be held.
  void sayOnce(bool& said, const std::string& line);

  std::mutex m_mutex;
  std::condition_variable m_socketClosed;
  // Under m_mutex:
  int m_openSockets = 0;
  unsigned long long m_closes = 0; // sockets closed so far: a waiter tries again once it has grown
  bool m_saidDescriptors = false;
  bool m_saidBuffers = false;
  bool m_saidThreads = false;
  bool m_saidMemory = false;
};

} // namespace zarnok
