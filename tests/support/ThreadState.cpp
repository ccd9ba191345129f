#include "tests/support/ThreadState.h"

#include "tests/support/Eventually.h"

#include <unistd.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>

namespace support {

namespace {

std::string readTaskFile(pid_t threadId, const char* name) {
  std::ifstream file("/proc/self/task/" + std::to_string(threadId) + "/" + name);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

} // namespace

pid_t currentThreadId() { return ::gettid(); }

bool asleepInSystemCall(pid_t threadId) {
  // stat: "pid (name) state ...", where the name may hold spaces and parentheses.
  std::string stat = readTaskFile(threadId, "stat");
  std::size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos || nameEnd + 2 >= stat.size() || stat[nameEnd + 2] != 'S') {
    return false;
  }
  // syscall: the number of the call the thread is blocked in, "running", or -1 outside a call.
  std::string call = readTaskFile(threadId, "syscall");
  return !call.empty() && std::isdigit(static_cast<unsigned char>(call[0]));
}

bool untilAsleep(pid_t threadId) {
  return eventually([threadId] { return asleepInSystemCall(threadId); });
}

} // namespace support
