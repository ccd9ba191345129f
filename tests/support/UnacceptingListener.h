#pragma once
// A listener on 127.0.0.1 (or the address given, such as "::1") with the smallest accept queue that
// never accepts: once the queue is full, the system drops further connection requests unanswered.

namespace support {

class UnacceptingListener {
public:
  explicit UnacceptingListener(const char* address = "127.0.0.1");
  ~UnacceptingListener();
  UnacceptingListener(const UnacceptingListener&) = delete;
  UnacceptingListener& operator=(const UnacceptingListener&) = delete;
  // 0 when no listener could be made.
  int port() const { return m_port; }

private:
  int m_descriptor = -1;
  int m_port = 0;
};

} // namespace support
