#pragma once
// The result of measuring one mirror: a time of 0 to 16777215 ms, or one of three outcome codes.
// The codes have bit 24 set and lie above every time, so ranking by value puts the measured
// mirrors first, then the time-outs, the unknown hosts and the other failures, in that order.

namespace zarnok {

constexpr int RESULT_TIMEOUT = 1 << 24;
constexpr int RESULT_NOT_FOUND = (1 << 24) + 1;
constexpr int RESULT_FAILED = (1 << 24) + 2;

// The error code of an IOException for a host name that cannot be resolved.
constexpr int HOST_NOT_FOUND_CODE = 10022;

} // namespace zarnok
