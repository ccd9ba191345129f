/*
 * Checks what the exception classes carry and which handlers catch them. Those made without a text
 * can take the system's last error as their code, while those made with a text have code -1. They
 * are thrown as pointers, so handlers match on pointers to base classes, and the handler that
 * catches one must delete it.
 */
#include "lang/ApiException.h"
#include "lang/IOException.h"
#include "lang/IllegalArgumentException.h"
#include "lang/InterruptedException.h"
#include "lang/InterruptedIOException.h"
#include "lang/NumberFormatException.h"
#include "lang/TerminateException.h"
#include "lang/WsaIOException.h"
#include "platform/api/Kernel.h"
#include "platform/api/Winsock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace tamsa;

TEST(Exception, ErrorNumbersAreReadWhenTheExceptionIsMade) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  std::unique_ptr<IOException> io(new IOException());
  // Changing the last error after the construction shows that the code was stored then and isn't
  // fetched by getCode.
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(io->getCode(), static_cast<int>(ERROR_FILE_NOT_FOUND));
  EXPECT_STREQ(io->getMessage(), "");

  std::unique_ptr<ApiException> api(new ApiException());
  EXPECT_EQ(api->getCode(), static_cast<int>(ERROR_ACCESS_DENIED));
  // This message is null, while an IOException without a text has an empty one, so code that
  // prints messages must allow for null.
  EXPECT_EQ(api->getMessage(), nullptr);

  std::unique_ptr<IOException> own(new IOException("can't store"));
  EXPECT_EQ(own->getCode(), -1);
  EXPECT_STREQ(own->getMessage(), "can't store");

  std::unique_ptr<InterruptedException> interrupted(new InterruptedException());
  EXPECT_STREQ(interrupted->getMessage(), "");
  // The code is 0 although the last error is still set from above, so this class doesn't read it.
  EXPECT_EQ(interrupted->getCode(), 0);
}

TEST(Exception, IOExceptionHandlerCatchesASocketError) {
  WSASetLastError(10022);
  try {
    throw new WsaIOException();
  } catch (IOException* caught) {
    std::unique_ptr<IOException> owned(caught);
    EXPECT_EQ(owned->getCode(), 10022);
    // The object keeps its real class when caught through the base pointer, so a handler can still
    // tell a socket error from other ones.
    EXPECT_NE(dynamic_cast<WsaIOException*>(caught), nullptr);
  }
}

TEST(Exception, ExceptionHandlerCatchesEveryClassOfTheTree) {
  // No case needs a break, since each one leaves by throwing.
  auto throwing = [](int which) {
    switch (which) {
    case 0:
      throw new NumberFormatException("number format");
    case 1:
      throw new IllegalArgumentException("can't add to layout");
    case 2:
      throw new ApiException();
    case 3:
      throw new InterruptedException();
    default:
      throw new Exception("window regist error");
    }
  };
  // Indexed by the same number as the cases above. Entry 2 is null and entry 3 is empty, and the
  // check below keeps the two apart.
  const char* messages[] = {"number format", "can't add to layout", nullptr, "", "window regist error"};
  for (int which = 0; which < 5; ++which) {
    try {
      throwing(which);
      ADD_FAILURE() << "nothing thrown";
    } catch (Exception* caught) {
      std::unique_ptr<Exception> owned(caught);
      if (messages[which] == nullptr) {
        EXPECT_EQ(owned->getMessage(), nullptr);
      } else {
        EXPECT_STREQ(owned->getMessage(), messages[which]);
      }
      // Numbers 2 and 3 are left out because they were made without a text: the code of the first
      // depends on the last error, and the second has 0 instead of -1.
      if (which < 2 || which == 4) {
        EXPECT_EQ(owned->getCode(), -1);
      }
    }
  }
}

TEST(Exception, CatchOnlyClassesReachTheirHandlersBeforeTheBroaderOnes) {
  int reached = 0;
  try {
    throw new InterruptedIOException("interrupted");
  } catch (InterruptedIOException* caught) {
    std::unique_ptr<InterruptedIOException> owned(caught);
    reached = 1;
  } catch (IOException* caught) {
    std::unique_ptr<IOException> owned(caught);
    reached = 2;
  }
  EXPECT_EQ(reached, 1);
  try {
    throw new TerminateException("terminate");
  } catch (TerminateException* caught) {
    std::unique_ptr<TerminateException> owned(caught);
    reached = 3;
  } catch (Exception* caught) {
    std::unique_ptr<Exception> owned(caught);
    reached = 4;
  }
  EXPECT_EQ(reached, 3);
}
