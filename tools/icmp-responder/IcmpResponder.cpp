// icmp-responder: answers ICMP echo requests to chosen local addresses after chosen delays, or not
// at all, over IPv4 and over ICMPv6 (an ADDRESS written as an IPv6 one: "::1=10", "2001:db8::2=5").
// Meant for a private network namespace whose kernel does not answer echoes itself
// (net.ipv4.icmp_echo_ignore_all=1, net.ipv6.icmp.echo_ignore_all=1). Needs raw sockets (root or
// cap_net_raw).
//
//   icmp-responder [--rate BITS_PER_SECOND] ADDRESS=DELAYS[/SOURCE] ...
//
// DELAYS is a comma-separated list of milliseconds or "drop", used in turn for the requests to
// ADDRESS and then again from the start: "127.0.0.2=10,20,30", "127.0.0.3=50,drop,drop",
// "127.0.0.4=drop". Requests to addresses not named are not answered. Replies leave from ADDRESS,
// or from SOURCE when one is given ("127.0.0.5=0/127.0.0.6": a reply from the wrong host).
// With --rate, the echoes cross one line of that many bits per second each way, as the echoes to
// and from many hosts share a user's slow access line: a request counts as arrived only once the
// line has carried all of its bytes (IP header included) after the requests before it, and its
// delay runs from then; the replies leave in the order they are due, one after another, each once
// the line has carried it.
//
// Standard output: "ready" once it listens, then one line per echo request it sees:
//   "request DESTINATION from SOURCE ttl N id N seq N size N"
// (for ICMPv6, ttl is the request's hop limit), and one line per reply it sends:
//   "reply DESTINATION to SOURCE id N seq N after MICROSECONDS"
// where MICROSECONDS is the delay it really applied, from the kernel's receive time stamp of the
// request to just before the reply is handed to the kernel: on a busy machine the responder wakes
// late, and a test compares a measured round trip with this delay, not the one asked for.
// Lines that standard output does not take at once wait in memory, so that a reader who reads only
// now and then never holds up the replies.
// A request whose checksum is wrong is never
// answered, as a host would drop it; the kernel checks ICMPv6 checksums before the responder sees
// a request, and computes those of its replies.
// It ends on SIGTERM or SIGINT.

#include "tools/fixture-common/FixtureProgram.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <queue>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/icmp.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int dropped = -1;

// The lines printed wait here until standard output takes them: a test reads them only when it
// looks for one, and a responder blocked on a full pipe would answer no echo meanwhile.
std::string unsent;
std::size_t unsentFrom = 0;

// Hands standard output what it takes of the lines printed, without waiting.
void flushOutput() {
  while (unsentFrom < unsent.size()) {
    ssize_t written = write(STDOUT_FILENO, unsent.data() + unsentFrom, unsent.size() - unsentFrom);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      break;
    }
    unsentFrom += static_cast<std::size_t>(written);
  }
  if (unsentFrom == unsent.size()) {
    unsent.clear();
    unsentFrom = 0;
  }
}

__attribute__((format(printf, 1, 2))) void printLine(const char* format, ...) {
  char line[512];
  va_list arguments;
  va_start(arguments, format);
  int length = std::vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  if (length > 0) {
    unsent.append(line, std::min(static_cast<std::size_t>(length), sizeof line - 1));
  }
  flushOutput();
}

struct Target {
  std::vector<int> delays; // milliseconds, or dropped
  std::size_t next = 0;
  std::uint32_t source = 0; // the address replies leave from
  int socket = -1;          // bound to source
};

using Address6 = std::array<unsigned char, 16>;

struct Target6 {
  std::vector<int> delays;
  std::size_t next = 0;
  Address6 source{};
  int socket = -1;
};

struct PendingReply {
  long long due; // CLOCK_MONOTONIC nanoseconds
  std::uint32_t destination;
  std::uint32_t from;
  std::vector<unsigned char> packet;
  long long stamp = 0; // CLOCK_REALTIME nanoseconds: the kernel's receive time of the request
  bool ipv6 = false;
  Address6 destination6{};
  sockaddr_in6 from6{};
  bool operator>(const PendingReply& other) const { return due > other.due; }
};

long long clockNow(clockid_t clock) {
  timespec value{};
  clock_gettime(clock, &value);
  return static_cast<long long>(value.tv_sec) * 1000000000LL + value.tv_nsec;
}

long long now() { return clockNow(CLOCK_MONOTONIC); }

// The kernel's receive time stamp of a message (CLOCK_REALTIME), or the time of reading without one.
long long receiveStamp(msghdr& message) {
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SO_TIMESTAMPNS) {
      timespec stamp{};
      std::memcpy(&stamp, CMSG_DATA(header), sizeof stamp);
      return static_cast<long long>(stamp.tv_sec) * 1000000000LL + stamp.tv_nsec;
    }
  }
  return clockNow(CLOCK_REALTIME);
}

// When, on CLOCK_MONOTONIC, the request stamped `stamp` arrived: a late wake-up does not lengthen the delay.
long long arrivalOf(long long stamp) { return now() - std::max(clockNow(CLOCK_REALTIME) - stamp, 0LL); }

// One message read from a listener into the caller's buffer: its sender, its ancillary data, and
// when the kernel took it in. `message` points into the record itself, which therefore stays put.
struct Datagram {
  sockaddr_in6 source{}; // room for either family's address
  alignas(cmsghdr) unsigned char control[256];
  iovec part{};
  msghdr message{};
  ssize_t length = -1; // below 0 when nothing could be read
  long long stamp = 0;
  long long arrived = 0;

  Datagram() = default;
  Datagram(const Datagram&) = delete;
  Datagram& operator=(const Datagram&) = delete;

  const sockaddr_in& source4() const { return *reinterpret_cast<const sockaddr_in*>(&source); }
};

// Reads one message without waiting.
void receiveDatagram(int descriptor, std::vector<unsigned char>& buffer, Datagram& datagram) {
  datagram.part = {buffer.data(), buffer.size()};
  datagram.message.msg_name = &datagram.source;
  datagram.message.msg_namelen = sizeof datagram.source;
  datagram.message.msg_iov = &datagram.part;
  datagram.message.msg_iovlen = 1;
  datagram.message.msg_control = datagram.control;
  datagram.message.msg_controllen = sizeof datagram.control;
  datagram.length = recvmsg(descriptor, &datagram.message, MSG_DONTWAIT);
  if (datagram.length >= 0) {
    datagram.stamp = receiveStamp(datagram.message);
    datagram.arrived = arrivalOf(datagram.stamp);
  }
}

// The delay of the next reply to destination (its delays in turn), or false when it gets none.
template <typename Targets, typename Key>
bool takeDelay(Targets& targets, const Key& destination, int& delay) {
  auto found = targets.find(destination);
  if (found == targets.end() || found->second.delays.empty()) {
    return false;
  }
  auto& target = found->second;
  delay = target.delays[target.next];
  target.next = (target.next + 1) % target.delays.size();
  return delay != dropped;
}

void stampReceived(int descriptor) {
  int on = 1;
  if (setsockopt(descriptor, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0) {
    fixture::fail("SO_TIMESTAMPNS");
  }
}

// Says the delay the reply really got, once it is sent.
void sayReplied(const std::string& destination, const std::string& source, const std::vector<unsigned char>& packet,
                long long stamp, long long handedOver) {
  std::uint16_t identifier = 0;
  std::uint16_t sequence = 0;
  std::memcpy(&identifier, packet.data() + 4, 2);
  std::memcpy(&sequence, packet.data() + 6, 2);
  printLine("reply %s to %s id %d seq %d after %lld\n", destination.c_str(), source.c_str(), ntohs(identifier),
            ntohs(sequence), (handedOver - stamp) / 1000);
}

// The Internet checksum (RFC 1071), written apart from the program's own so that the responder
// checks the program's requests instead of agreeing with it. The one's complement sum does not
// depend on byte order: the 16-bit words are added as the machine reads them, the carry folded
// back at each step, and the complement is stored as it is, in the same order.
std::uint16_t internetChecksum(const unsigned char* bytes, std::size_t length) {
  std::uint16_t sum = 0;
  for (std::size_t at = 0; at < length; at += 2) {
    std::uint16_t word = 0; // an odd last byte is padded with a zero byte
    std::memcpy(&word, bytes + at, length - at >= 2 ? 2 : 1);
    std::uint32_t total = std::uint32_t{sum} + word;
    sum = static_cast<std::uint16_t>((total & 0xFFFF) + (total >> 16));
  }
  return static_cast<std::uint16_t>(~sum);
}

std::string text(std::uint32_t address) {
  in_addr value{address};
  return inet_ntoa(value);
}

std::string text6(const void* address) {
  char shown[INET6_ADDRSTRLEN] = {};
  inet_ntop(AF_INET6, address, shown, sizeof shown);
  return shown;
}

using fixture::fail;

[[noreturn]] void usage(const char* argument) {
  fixture::usage(std::string("bad argument \"") + argument + "\"",
                 "icmp-responder [--rate BITS_PER_SECOND] ADDRESS=MS|drop[,...][/SOURCE] ...");
}

int openRaw(unsigned passedTypes) {
  int descriptor = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (descriptor < 0) {
    fail("raw socket");
  }
  icmp_filter filter{~passedTypes};
  if (setsockopt(descriptor, SOL_RAW, ICMP_FILTER, &filter, sizeof filter) != 0) {
    fail("ICMP_FILTER");
  }
  return descriptor;
}

std::vector<int> parseDelays(const std::string& list, const char* argument) {
  std::vector<int> delays;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (item == "drop") {
      delays.push_back(dropped);
    } else {
      long long delay = fixture::parseCount(item);
      if (delay < 0 || delay > INT_MAX) {
        usage(argument);
      }
      delays.push_back(static_cast<int>(delay));
    }
    if (comma == std::string::npos) {
      break;
    }
    start = comma + 1;
  }
  return delays;
}

void parseTargets(int count, char** arguments, int first, std::map<std::uint32_t, Target>& targets,
                  std::map<Address6, Target6>& targets6) {
  for (int index = first; index < count; ++index) {
    std::string argument = arguments[index];
    std::size_t equals = argument.find('=');
    if (equals == std::string::npos) {
      usage(arguments[index]);
    }
    std::string list = argument.substr(equals + 1);
    std::size_t slash = list.find('/');
    std::string sourceText = slash == std::string::npos ? "" : list.substr(slash + 1);
    if (slash != std::string::npos) {
      list.erase(slash);
    }
    Address6 address6{};
    if (inet_pton(AF_INET6, argument.substr(0, equals).c_str(), address6.data()) == 1) {
      Target6 target;
      target.source = address6;
      if (!sourceText.empty() && inet_pton(AF_INET6, sourceText.c_str(), target.source.data()) != 1) {
        usage(arguments[index]);
      }
      target.delays = parseDelays(list, arguments[index]);
      targets6[address6] = std::move(target);
      continue;
    }
    in_addr address{};
    if (inet_aton(argument.substr(0, equals).c_str(), &address) == 0) {
      usage(arguments[index]);
    }
    Target target;
    target.source = address.s_addr;
    if (slash != std::string::npos) {
      in_addr source{};
      if (inet_aton(sourceText.c_str(), &source) == 0) {
        usage(arguments[index]);
      }
      target.source = source.s_addr;
    }
    target.delays = parseDelays(list, arguments[index]);
    targets[address.s_addr] = std::move(target);
  }
}

int openRaw6(bool passRequests) {
  int descriptor = socket(AF_INET6, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMPV6);
  if (descriptor < 0) {
    fail("raw ICMPv6 socket");
  }
  icmp6_filter filter{};
  ICMP6_FILTER_SETBLOCKALL(&filter);
  if (passRequests) {
    ICMP6_FILTER_SETPASS(ICMP6_ECHO_REQUEST, &filter);
  }
  int on = 1;
  if (setsockopt(descriptor, IPPROTO_ICMPV6, ICMP6_FILTER, &filter, sizeof filter) != 0 ||
      (passRequests && (setsockopt(descriptor, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on) != 0 ||
                        setsockopt(descriptor, IPPROTO_IPV6, IPV6_RECVHOPLIMIT, &on, sizeof on) != 0))) {
    fail("ICMPv6 socket options");
  }
  return descriptor;
}

void sendReply6(std::map<Address6, Target6>& targets, const PendingReply& reply) {
  Target6& target = targets[reply.destination6];
  if (target.socket < 0) {
    target.socket = openRaw6(false);
    sockaddr_in6 local{};
    local.sin6_family = AF_INET6;
    std::memcpy(&local.sin6_addr, target.source.data(), 16);
    if (bind(target.socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      fail("bind ICMPv6 reply socket");
    }
  }
  long long handedOver = clockNow(CLOCK_REALTIME);
  if (sendto(target.socket, reply.packet.data(), reply.packet.size(), 0,
             reinterpret_cast<const sockaddr*>(&reply.from6), sizeof reply.from6) < 0) {
    std::fprintf(stderr, "icmp-responder: reply to %s: %s\n", text6(&reply.from6.sin6_addr).c_str(),
                 std::strerror(errno));
    return;
  }
  sayReplied(text6(reply.destination6.data()), text6(&reply.from6.sin6_addr), reply.packet, reply.stamp, handedOver);
}

// Reads one ICMPv6 echo request and queues its reply, as the IPv4 loop below does for IPv4.
void receive6(int listener, std::map<Address6, Target6>& targets6, std::vector<unsigned char>& buffer,
              std::priority_queue<PendingReply, std::vector<PendingReply>, std::greater<>>& pending) {
  Datagram datagram;
  receiveDatagram(listener, buffer, datagram);
  const ssize_t received = datagram.length;
  const sockaddr_in6& source = datagram.source;
  if (received < 8 || buffer[0] != ICMP6_ECHO_REQUEST || buffer[1] != 0) {
    return;
  }
  Address6 destination{};
  int hops = -1;
  for (cmsghdr* header = CMSG_FIRSTHDR(&datagram.message); header != nullptr;
       header = CMSG_NXTHDR(&datagram.message, header)) {
    if (header->cmsg_level == IPPROTO_IPV6 && header->cmsg_type == IPV6_PKTINFO) {
      in6_pktinfo info{};
      std::memcpy(&info, CMSG_DATA(header), sizeof info);
      std::memcpy(destination.data(), &info.ipi6_addr, 16);
    } else if (header->cmsg_level == IPPROTO_IPV6 && header->cmsg_type == IPV6_HOPLIMIT) {
      std::memcpy(&hops, CMSG_DATA(header), sizeof hops);
    }
  }
  std::uint16_t identifier = 0;
  std::uint16_t sequence = 0;
  std::memcpy(&identifier, buffer.data() + 4, 2);
  std::memcpy(&sequence, buffer.data() + 6, 2);
  printLine("request %s from %s ttl %d id %d seq %d size %zd\n", text6(destination.data()).c_str(),
            text6(&source.sin6_addr).c_str(), hops, ntohs(identifier), ntohs(sequence), received - 8);
  int delay = 0;
  if (!takeDelay(targets6, destination, delay)) {
    return;
  }
  PendingReply reply{datagram.arrived + delay * 1000000LL, 0, 0, {}};
  reply.stamp = datagram.stamp;
  reply.ipv6 = true;
  reply.destination6 = destination;
  reply.from6 = source;
  reply.packet.assign(buffer.data(), buffer.data() + received);
  reply.packet[0] = ICMP6_ECHO_REPLY;
  reply.packet[2] = 0; // the kernel fills in the checksum
  reply.packet[3] = 0;
  pending.push(std::move(reply));
}

void sendReply(std::map<std::uint32_t, Target>& targets, const PendingReply& reply) {
  Target& target = targets[reply.destination];
  if (target.socket < 0) {
    target.socket = openRaw(0); // sends only; lets nothing in
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = target.source;
    if (bind(target.socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      fail("bind reply socket");
    }
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_addr.s_addr = reply.from;
  long long handedOver = clockNow(CLOCK_REALTIME);
  if (sendto(target.socket, reply.packet.data(), reply.packet.size(), 0, reinterpret_cast<const sockaddr*>(&peer),
             sizeof peer) < 0) {
    std::fprintf(stderr, "icmp-responder: reply to %s: %s\n", text(reply.from).c_str(), std::strerror(errno));
    return;
  }
  sayReplied(text(reply.destination), text(reply.from), reply.packet, reply.stamp, handedOver);
}

} // namespace

int main(int count, char** arguments) {
  long long rate = 0; // bits per second; 0 for a line of no limit
  int first = 1;
  if (count > 2 && std::strcmp(arguments[1], "--rate") == 0) {
    rate = fixture::parseCount(arguments[2]);
    if (rate <= 0) {
      usage(arguments[2]);
    }
    first = 3;
  }
  std::map<std::uint32_t, Target> targets;
  std::map<Address6, Target6> targets6;
  parseTargets(count, arguments, first, targets, targets6);
  long long lineFree = 0;     // when the line has carried the last reply sent
  long long requestsFree = 0; // when the line has carried the last request received

  int signals = fixture::openStopSignals();
  int listener = openRaw(1U << ICMP_ECHO);
  int listener6 = targets6.empty() ? -1 : openRaw6(true);
  stampReceived(listener);
  if (listener6 >= 0) {
    stampReceived(listener6);
  }

  fixture::say("ready");
  fcntl(STDOUT_FILENO, F_SETFL, fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);

  std::priority_queue<PendingReply, std::vector<PendingReply>, std::greater<>> pending;
  std::vector<unsigned char> buffer(65536);
  for (;;) {
    timespec wait{};
    timespec* waitFor = nullptr;
    if (!pending.empty()) {
      long long leaves = pending.top().due;
      if (rate > 0) {
        long long bits = static_cast<long long>(20 + pending.top().packet.size()) * 8;
        leaves = std::max(leaves, lineFree) + bits * 1000000000LL / rate;
      }
      long long remaining = leaves - now();
      if (remaining <= 0) {
        if (pending.top().ipv6) {
          sendReply6(targets6, pending.top());
        } else {
          sendReply(targets, pending.top());
        }
        lineFree = leaves;
        pending.pop();
        continue;
      }
      wait = {static_cast<time_t>(remaining / 1000000000LL), static_cast<long>(remaining % 1000000000LL)};
      waitFor = &wait;
    }
    // A negative descriptor is passed over: no IPv6 listener, or no line waiting to be printed.
    pollfd entries[4] = {{listener, POLLIN, 0},
                         {signals, POLLIN, 0},
                         {listener6, POLLIN, 0},
                         {unsent.empty() ? -1 : STDOUT_FILENO, POLLOUT, 0}};
    int ready = ppoll(entries, 4, waitFor, nullptr);
    if (ready < 0 && errno != EINTR) {
      fail("ppoll");
    }
    if (ready <= 0) {
      continue;
    }
    if (entries[1].revents != 0) {
      return 0;
    }
    if (entries[3].revents != 0) {
      flushOutput();
    }
    if (listener6 >= 0 && entries[2].revents != 0) {
      receive6(listener6, targets6, buffer, pending);
    }
    if (entries[0].revents == 0) {
      continue;
    }
    Datagram datagram;
    receiveDatagram(listener, buffer, datagram);
    const ssize_t received = datagram.length;
    const sockaddr_in& source = datagram.source4();
    if (received < 20) {
      continue;
    }
    long long arrived = datagram.arrived;
    std::size_t ipHeader = static_cast<std::size_t>(buffer[0] & 0x0F) * 4;
    if (ipHeader < 20 || static_cast<std::size_t>(received) < ipHeader + 8) {
      continue;
    }
    const unsigned char* icmp = buffer.data() + ipHeader;
    std::size_t icmpLength = static_cast<std::size_t>(received) - ipHeader;
    if (icmp[0] != ICMP_ECHO || icmp[1] != 0) {
      continue;
    }
    std::uint32_t destination = 0;
    std::memcpy(&destination, buffer.data() + 16, 4);
    std::uint16_t identifier = 0;
    std::uint16_t sequence = 0;
    std::memcpy(&identifier, icmp + 4, 2);
    std::memcpy(&sequence, icmp + 6, 2);
    printLine("request %s from %s ttl %d id %d seq %d size %zu\n", text(destination).c_str(),
              text(source.sin_addr.s_addr).c_str(), buffer[8], ntohs(identifier), ntohs(sequence), icmpLength - 8);

    // A host drops an echo request whose checksum is wrong, and so does the responder.
    if (internetChecksum(icmp, icmpLength) != 0) {
      std::fprintf(stderr, "icmp-responder: dropped a request to %s with a bad checksum\n", text(destination).c_str());
      continue;
    }
    int delay = 0;
    if (!takeDelay(targets, destination, delay)) {
      continue;
    }
    if (rate > 0) {
      long long bits = static_cast<long long>(received) * 8;
      arrived = std::max(arrived, requestsFree) + bits * 1000000000LL / rate;
      requestsFree = arrived;
    }
    PendingReply reply{arrived + delay * 1000000LL, destination, source.sin_addr.s_addr,
                       std::vector<unsigned char>(icmp, icmp + icmpLength)};
    reply.stamp = datagram.stamp;
    reply.packet[0] = ICMP_ECHOREPLY;
    reply.packet[2] = 0;
    reply.packet[3] = 0;
    std::uint16_t sum = internetChecksum(reply.packet.data(), reply.packet.size());
    std::memcpy(&reply.packet[2], &sum, 2);
    pending.push(std::move(reply));
  }
}
