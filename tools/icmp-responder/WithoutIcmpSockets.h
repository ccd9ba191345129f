#pragma once
// For tests: runs a check in a child process that can open no ICMP socket at all. Ping sockets are
// closed to every group of the current network namespace, and the child gives up cap_net_raw, so
// neither kind of ICMP socket opens. POSIX; never part of the product; for a private network
// namespace only (see inPrivateNetworkNamespace).

#include "tools/icmp-responder/ResponderProcess.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fixture {

// Child exit codes of their own; a check returns 0 to 9.
constexpr int capabilitiesNotRead = 10;
constexpr int capabilitiesNotChanged = 11;

// The child's exit code: what check() returned, or one of the two above; -1 when the sysctl could not
// be written or the child did not end normally. The child ends with _exit: nothing of the test's
// process (its exit handlers, its buffered output) runs twice.
template <typename Check>
int runWithoutIcmpSockets(Check check) {
  if (!allowPingSockets(false)) {
    return -1;
  }
  pid_t child = fork();
  if (child < 0) {
    return -1;
  }
  if (child == 0) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
      _exit(capabilitiesNotRead);
    }
    data[0].effective &= ~(1U << CAP_NET_RAW);
    data[0].permitted &= ~(1U << CAP_NET_RAW);
    if (syscall(SYS_capset, &header, data) != 0) {
      _exit(capabilitiesNotChanged);
    }
    _exit(check());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

} // namespace fixture
