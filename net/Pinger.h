#pragma once
// Measures the round-trip time to an IPv4 host with ICMP echoes. Operations keep this order.

#include "lang/Interface.h"

namespace tamsa {

class Pinger : public Interface {
public:
  // address in network byte order
  virtual void setAddress(int address) = 0;
  virtual void setTimeout(int milliseconds) = 0;
  virtual void setCount(int count) = 0;
  virtual int getAddress() = 0;
  virtual int getTimeout() = 0;
  virtual int getCount() = 0;
  // The mean round trip in milliseconds of the answered echoes of one measurement, or -1.
  virtual int echo(int timeToLive) = 0;
  // echo with a time to live of 127.
  virtual int ping() = 0;
  // The source of the last reply of the last echo, or -1 when none was answered.
  virtual int getReplyAddress() = 0;
};

} // namespace tamsa
