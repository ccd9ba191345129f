#pragma once
// What one measurement of a host's echoes came to, beside its mean in whole milliseconds: how many
// echoes went out, how many were answered, and their round trips to the microsecond (from the
// kernel's receive time stamps), for output that scripts read.

namespace tamsa {

struct EchoTally {
  int sent = 0;
  int answered = 0;
  long long totalMicroseconds = 0;

  // The mean round trip of the answered echoes in microseconds; -1 when none was answered.
  long long meanMicroseconds() const { return answered > 0 ? totalMicroseconds / answered : -1; }
};

} // namespace tamsa
