#pragma once
// The result of measuring one mirror: a time of 0 to 16777215 ms, or one of three outcome codes.
// The codes have bit 24 set and lie above every time, so ranking by value puts the measured
// mirrors first, then the time-outs, the unknown hosts and the other failures, in that order.

#include <string>

namespace zarnok {

constexpr int RESULT_TIMEOUT = 1 << 24;
constexpr int RESULT_NOT_FOUND = (1 << 24) + 1;
constexpr int RESULT_FAILED = (1 << 24) + 2;

// One mirror's measurement as scripts read it: the result, the mean round trip to the microsecond
// (-1 unless answered), the attempts made and answered, and the address measured (the dotted
// address the name resolved to, empty when it did not).
struct Measurement {
  int result = RESULT_FAILED;
  long long microseconds = -1;
  int sent = 0;
  int answered = 0;
  std::string address;
};

// The error code of an IOException for a host name that cannot be resolved.
constexpr int HOST_NOT_FOUND_CODE = 10022;

} // namespace zarnok
