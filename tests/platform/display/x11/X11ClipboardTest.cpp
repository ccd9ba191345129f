// The CLIPBOARD selection as other clients read it: xclip for what a user's tools get, and a
// requestor of our own to see a large text arrive in INCR pieces.

#include "X11Fixture.h"
#include "tests/support/XTestClient.h"

#include "platform/kernel/CodePage.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <unistd.h>

namespace testing_x11 {
namespace {

using ::testing::HasSubstr;

class X11ClipboardTest : public X11Fixture {
protected:
  std::string paste(const std::string& target) {
    return run("timeout 10 xclip -o -selection clipboard -t '" + target + "'");
  }
};

TEST_F(X11ClipboardTest, TextTargetsAllGiveTheUtf8Text) {
  std::string exportText = utf8(u8"名前\t略称\tアドレス\tping 応答時間\r\nZarnok 東京\tTKY\t127.0.0.2\t3 ms\r\n");
  std::string block = cp932(u8"名前\t略称\tアドレス\tping 応答時間\r\nZarnok 東京\tTKY\t127.0.0.2\t3 ms\r\n");
  // A clipboard block as the program makes it ends in NUL; nothing from there on is offered.
  block += std::string("\0stale", 6);
  m_display->setClipboardText(block);
  settle();

  std::string targets = paste("TARGETS");
  for (const char* target : {"TARGETS", "UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT"})
    EXPECT_THAT(targets, HasSubstr(std::string(target) + "\n"));
  for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(paste(target), exportText);
  }
  int status = 0;
  run("timeout 10 xclip -o -selection clipboard -t image/png 2>/dev/null", &status);
  EXPECT_NE(status, 0);
}

TEST_F(X11ClipboardTest, MultipleRequestAndTimestampAreAnswered) {
  m_display->setClipboardText("both");
  settle();
  XTestClient requestor(m_server->display());
  ASSERT_TRUE(requestor.connected());
  EXPECT_EQ(requestor.readClipboardMultiple({"UTF8_STRING", "image/png", "STRING"}),
            (std::vector<std::string>{"both", "(refused)", "both"}));
  EXPECT_NE(requestor.readClipboardTimestamp(), 0u) << "ownership was taken with a real server time";
}

TEST_F(X11ClipboardTest, LargeTextGoesInIncrPieces) {
  std::string line = utf8(u8"Zarnok ミラー\tZM\t127.0.0.1\t12 ms\r\n");
  std::string exportText;
  while (exportText.size() < 1500000)
    exportText += line;
  m_display->setClipboardText(platform::CodePage::fromUtf8(exportText));
  settle();

  XTestClient requestor(m_server->display());
  ASSERT_TRUE(requestor.connected());
  SelectionReply reply = requestor.readClipboard("UTF8_STRING");
  ASSERT_TRUE(reply.answered);
  EXPECT_EQ(reply.firstType, "INCR");
  EXPECT_GT(reply.pieces, 1);
  EXPECT_TRUE(reply.data == exportText) << "received " << reply.data.size() << " of " << exportText.size() << " bytes";

  std::string pasted = paste("UTF8_STRING");
  EXPECT_TRUE(pasted == exportText) << "xclip received " << pasted.size() << " of " << exportText.size() << " bytes";
  // A small text that follows goes in one piece again.
  m_display->setClipboardText("small");
  settle();
  SelectionReply small = requestor.readClipboard("STRING");
  EXPECT_EQ(small.firstType, "STRING");
  EXPECT_EQ(small.data, "small");
}

// Standard error of this process while `action` runs.
template <typename Action> std::string standardErrorOf(Action action) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0)
    return "pipe failed";
  int saved = ::dup(STDERR_FILENO);
  ::dup2(pipeFds[1], STDERR_FILENO);
  ::close(pipeFds[1]);
  action();
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::string text;
  char chunk[1024];
  ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  for (ssize_t count; (count = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(count));
  ::close(pipeFds[0]);
  return text;
}

TEST_F(X11ClipboardTest, RequestorThatDiesMidTransferIsForgottenQuietly) {
  std::string text(800000, 'x');
  m_display->setClipboardText(text);
  settle();
  XTestClient requestor(m_server->display());
  ASSERT_TRUE(requestor.connected());
  std::string errors = standardErrorOf([&] {
    for (int round = 0; round < 3; ++round)
      EXPECT_TRUE(requestor.abandonIncrTransfer("UTF8_STRING"));
    settle();
  });
  EXPECT_EQ(errors, "") << "a vanished requestor is not an error worth a line";
  SelectionReply reply = requestor.readClipboard("UTF8_STRING");
  EXPECT_EQ(reply.firstType, "INCR");
  EXPECT_TRUE(reply.data == text) << "received " << reply.data.size() << " bytes";
}

TEST_F(X11ClipboardTest, AnotherOwnerTakesTheClipboardAndTheProgramTakesItBack) {
  m_display->setClipboardText("first");
  settle();
  EXPECT_EQ(paste("UTF8_STRING"), "first");
  // xclip -i stays behind as the owner until someone else takes the selection.
  run("printf other | xclip -i -selection clipboard >/dev/null 2>&1");
  EXPECT_EQ(paste("UTF8_STRING"), "other");
  m_display->setClipboardText("again");
  settle();
  EXPECT_EQ(paste("UTF8_STRING"), "again");
}

} // namespace
} // namespace testing_x11
