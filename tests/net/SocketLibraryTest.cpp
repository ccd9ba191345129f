// The socket library hold and resolveHost.

#include "lang/WsaIOException.h"
#include "net/ResolveHost.h"
#include "net/SocketLibrary.h"
#include "platform/api/Winsock.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using support::LoopbackServer;

using tamsa::WsaIOException;

// Making a socket succeeds only while the library is started, so a trial socket shows its state
// without changing the hold count.
bool libraryStarted() {
  SOCKET probe = socket(AF_INET, SOCK_STREAM, 0);
  if (probe == INVALID_SOCKET) {
    return false;
  }
  closesocket(probe);
  return true;
}

// The code of the WsaIOException that resolving name raises, or 0 when it resolves.
int resolveFailure(const char* name, int* address = nullptr) {
  try {
    int resolved = tamsa::resolveHost(name);
    if (address != nullptr) {
      *address = resolved;
    }
    return 0;
  } catch (WsaIOException* raised) {
    // The exception is thrown as a pointer, so the handler owns it and must free it once the code
    // is read.
    std::unique_ptr<WsaIOException> failure(raised);
    EXPECT_STREQ(failure->getMessage(), "");
    return failure->getCode();
  }
}

TEST(SocketLibrary, StartedByTheFirstHoldAndStoppedByTheLast) {
  ASSERT_EQ(tamsa::socketLibraryCount.count, 0);
  EXPECT_FALSE(libraryStarted());
  tamsa::startSocketLibrary();
  tamsa::startSocketLibrary();
  EXPECT_EQ(tamsa::socketLibraryCount.count, 2);
  tamsa::stopSocketLibrary();
  // Two starts and one stop leave a count of 1, which still keeps the library running.
  EXPECT_TRUE(libraryStarted());
  tamsa::stopSocketLibrary();
  EXPECT_FALSE(libraryStarted());
  tamsa::stopSocketLibrary(); // never below zero
  EXPECT_EQ(tamsa::socketLibraryCount.count, 0);
  // Had the extra stop taken the count to -1, this start would only bring it back to 0.
  tamsa::startSocketLibrary();
  EXPECT_TRUE(libraryStarted()) << "the library starts again after it was stopped";
  tamsa::stopSocketLibrary();
}

// Without a hold the name service refuses every lookup, which shows whether a text reached it.
TEST(ResolveHost, DottedQuadNeedsNoLookupButAllOnesGoesToTheNameService) {
  int address = 0;
  EXPECT_EQ(resolveFailure("127.0.0.1", &address), 0);
  EXPECT_EQ(address, static_cast<int>(inet_addr("127.0.0.1")));
  // inet_addr returns all ones both for this address and for text it cannot parse, so its result
  // alone cannot tell them apart.
  EXPECT_EQ(resolveFailure("255.255.255.255"), WSAEINVAL);

  tamsa::startSocketLibrary();
  EXPECT_EQ(resolveFailure("255.255.255.255", &address), 0);
  // All 32 bits set read as -1 in a signed int, so here -1 is a resolved address, not a failure.
  EXPECT_EQ(address, -1);
  EXPECT_EQ(resolveFailure("localhost", &address), 0);
  EXPECT_EQ(address, static_cast<int>(inet_addr("127.0.0.1")));
  tamsa::stopSocketLibrary();
}

TEST(ResolveHost, UnknownNameGives10022) {
  if (!support::inPrivateNetwork()) {
    GTEST_SKIP() << "names that must not resolve are looked up only in a private network namespace";
  }
  // A lookup without a hold also fails with WSAEINVAL, which is 10022, so the hold ties the code
  // to the name itself.
  tamsa::startSocketLibrary();
  EXPECT_EQ(resolveFailure("nosuch.invalid"), 10022);
  EXPECT_EQ(resolveFailure("127.0.0.1:8080"), 10022);
  tamsa::stopSocketLibrary();
}

} // namespace
