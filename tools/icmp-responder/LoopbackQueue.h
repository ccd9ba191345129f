#pragma once
// The test network namespace's loopback behind a queue of the kernel's (htb) that passes the echo
// requests to 127.0.3.0/24 and 2001:db8:3::/48 through a class of their own: at `rate`, into a
// queue of `limit` packets. The kernel refuses a request that finds that queue full (ENOBUFS; limit
// 0 refuses every one), and a socket's send buffer fills with the requests a slow queue holds: the
// sending host's own shortage, made for real. All other traffic (pages, greetings, the replies)
// passes untouched. Runs tc; for tests inside such a namespace only (inPrivateNetworkNamespace).

#include <cstdlib>
#include <string>

namespace fixture {

class LoopbackQueue {
public:
  LoopbackQueue(const std::string& rate, int limit) {
    m_ready = run("tc qdisc add dev lo root handle 1: htb default 1") &&
              run("tc class add dev lo parent 1: classid 1:1 htb rate 10gbit") &&
              run("tc class add dev lo parent 1: classid 1:2 htb rate " + rate + " burst 100 cburst 100") &&
              run("tc qdisc add dev lo parent 1:2 handle 2: pfifo limit " + std::to_string(limit)) &&
              run("tc filter add dev lo parent 1: protocol ip u32 match ip dst 127.0.3.0/24 "
                  "match ip protocol 1 0xff match u8 8 0xff at 20 flowid 1:2") &&
              run("tc filter add dev lo parent 1: protocol ipv6 u32 match ip6 dst 2001:db8:3::/48 "
                  "match ip6 protocol 58 0xff match u8 128 0xff at 40 flowid 1:2");
  }
  ~LoopbackQueue() { run("tc qdisc del dev lo root"); }
  LoopbackQueue(const LoopbackQueue&) = delete;
  LoopbackQueue& operator=(const LoopbackQueue&) = delete;

  // False when the kernel has no htb queue or u32 filter (or tc is missing): the caller skips.
  bool ready() const { return m_ready; }

private:
  // tc lives in /usr/sbin, which a normal user's PATH may lack (its namespace lets it run tc all the same).
  static bool run(const std::string& command) {
    return std::system(("PATH=\"$PATH:/usr/sbin:/sbin\" " + command + " >/dev/null 2>&1").c_str()) == 0;
  }

  bool m_ready = false;
};

} // namespace fixture
