#pragma once
// A test of the real program that needs a private network namespace of its own, with ICMP echo
// sockets open to every group so that the program pings without privileges (or closed to all). Skips itself outside
// such a namespace (or when ZARNOK_NO_NETNS is set). POSIX; test code only.

#include "tools/icmp-responder/ResponderProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace support {

class EchoNamespaceTest : public ::testing::Test {
protected:
  // pingSockets false keeps them closed: a normal user's namespace maps one group, and once open to
  // it they cannot be closed again, so a test without ICMP must never open them.
  explicit EchoNamespaceTest(bool pingSockets = true) : m_pingSockets(pingSockets) {}

  void SetUp() override {
    if (std::getenv("ZARNOK_NO_NETNS") != nullptr || !fixture::inPrivateNetworkNamespace()) {
      GTEST_SKIP() << "needs a private network namespace";
    }
    ASSERT_TRUE(fixture::prepareEchoNamespace(m_pingSockets)) << "cannot set the namespace's ICMP sysctls";
  }

private:
  bool m_pingSockets;
};

} // namespace support
