#pragma once
// Raw ICMP sockets opened at start-up, while the process may still open them (root, or the
// program file's cap_net_raw), for the echo clients made later, after every capability has been
// dropped. A few sockets per address family (AF_INET, AF_INET6), for as many echo handles of the
// family open at once (the pass keeps two: one for the one-after-another probe, one for
// measuring many at once), opened only where the system allows no ping socket of that family,
// since a ping socket needs no privilege and is opened when wanted.
//
// openEarly is called once, on the main thread, before any other thread runs; take and giveBack
// from any thread. A socket taken is its taker's until given back; while all are out, take answers -1.
// The reserve's sockets are never closed, so no other socket can have one's number.

#include <array>
#include <mutex>

namespace platform {

class EchoSocketReserve {
public:
  static EchoSocketReserve& instance();

  // Opens the raw sockets of each family where no ping socket of that family can be opened and a
  // raw one can; passes only echo replies through them.
  void openEarly();
  // One of the family's raw sockets, or -1 when none is held (never opened, or all taken).
  int take(int family);
  // When the descriptor is one of the family's reserved sockets: takes it back, with whatever it had
  // queued dropped and its time to live and type of service back at the system's default, for the
  // next taker, and answers true. False for any other descriptor, which the caller then closes.
  bool giveBack(int family, int descriptor);
  // Whether openEarly opened raw sockets of the family: its echo clients can be made, SOCKETS at a time.
  bool granted(int family);

  static constexpr int SOCKETS = 4;

private:
  EchoSocketReserve() = default;
  struct Slot {
    int descriptor = -1; // opened by openEarly; -1 when none was
    bool taken = false;
  };
  using Slots = std::array<Slot, SOCKETS>;
  Slots* slotsOf(int family);

  std::mutex m_mutex;
  Slots m_inet;
  Slots m_inet6;
};

} // namespace platform
