// The CLIPBOARD selection as other clients read it: xclip for what a user's tools get, and a
// requestor of our own to see a large text arrive in INCR pieces. When the display ends, the text
// goes to a running clipboard manager (xfsettingsd's, which speaks SAVE_TARGETS) or to the keeper
// process.

#include "X11Fixture.h"
#include "tests/support/DesktopProgram.h"
#include "tests/support/Eventually.h"
#include "tests/support/XTestClient.h"

#include "platform/display/x11/X11Clipboard.h"
#include "platform/display/x11/X11ClipboardKeeper.h"
#include "platform/kernel/CodePage.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_x11 {
namespace {

using support::eventually;
using ::testing::HasSubstr;
using ::testing::Not;

// What each open file of a process is, as /proc names it ("/dev/null", "socket:[123]").
std::vector<std::string> openFiles(pid_t pid) {
  std::vector<std::string> files;
  std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  DIR* directory = opendir(folder.c_str());
  if (directory == nullptr) {
    return files;
  }
  while (dirent* entry = readdir(directory)) {
    if (entry->d_name[0] == '.') {
      continue;
    }
    char target[256] = {};
    ssize_t length = readlink((folder + "/" + entry->d_name).c_str(), target, sizeof target - 1);
    files.push_back(length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "?");
  }
  closedir(directory);
  std::sort(files.begin(), files.end());
  return files;
}

class X11ClipboardTest : public X11Fixture {
protected:
  std::string paste(const std::string& target) {
    return run("timeout 10 xclip -o -selection clipboard -t '" + target + "'");
  }
  // The process that owns CLIPBOARD now, by its window's _NET_WM_PID; 0 when it names none.
  pid_t clipboardOwnerProcess(XTestClient& client) {
    std::string properties = run("xprop -id " + std::to_string(client.selectionOwner("CLIPBOARD")) + " _NET_WM_PID");
    std::size_t equals = properties.find('=');
    return equals == std::string::npos ? 0 : static_cast<pid_t>(std::atol(properties.c_str() + equals + 1));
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
  for (const char* target : {"TARGETS", "UTF8_STRING", "text/plain;charset=utf-8", "TEXT"}) {
    EXPECT_THAT(targets, HasSubstr(std::string(target) + "\n"));
  }
  for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "TEXT"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(paste(target), exportText);
  }
  int status = 0;
  run("timeout 10 xclip -o -selection clipboard -t image/png 2>/dev/null", &status);
  EXPECT_NE(status, 0);
}

TEST_F(X11ClipboardTest, StringIsOfferedOnlyForTextThatFitsLatin1) {
  struct Case {
    const char8_t* text;
    bool offered;
    std::string latin1;
  };
  const Case cases[] = {
      {u8"TKY\t127.0.0.2\t3 ms\r\n", true, "TKY\t127.0.0.2\t3 ms\r\n"},
      // Characters of the system's code page that Latin-1 has too go as their Latin-1 bytes.
      {u8"±5°C ×2 ÷3 §4", true,
       "\xB1"
       "5\xB0"
       "C \xD7"
       "2 \xF7"
       "3 \xA7"
       "4"},
      {u8"名前\t略称", false, ""},
      {u8"x × ミラー", false, ""},
  };
  XTestClient requestor(m_server->display());
  ASSERT_TRUE(requestor.connected());
  for (const Case& test : cases) {
    SCOPED_TRACE(utf8(test.text));
    m_display->setClipboardText(cp932(test.text));
    settle();
    std::string targets = paste("TARGETS");
    EXPECT_EQ(targets.find("STRING\n") == 0 || targets.find("\nSTRING\n") != std::string::npos, test.offered)
        << targets;
    SelectionReply reply = requestor.readClipboard("STRING");
    if (test.offered) {
      EXPECT_EQ(reply.firstType, "STRING");
      EXPECT_EQ(reply.data, test.latin1);
    } else {
      EXPECT_EQ(reply.data, "") << "STRING carried bytes that are not Latin-1";
    }
    EXPECT_EQ(paste("UTF8_STRING"), utf8(test.text));
  }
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
  while (exportText.size() < 1500000) {
    exportText += line;
  }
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

// A reader that takes the first INCR piece and never asks for the rest is forgotten at the
// transfer's deadline, however idle the program is then: it stops watching the reader's window
// (whose every property change would wake it) and lets go of the text.
TEST_F(X11ClipboardTest, AStalledTransferIsForgottenAtItsDeadline) {
  limitTransfers(*m_display, std::chrono::milliseconds(300));
  m_display->setClipboardText(std::string(800000, 's'));
  settle();
  XTestClient stalled(m_server->display());
  ASSERT_TRUE(stalled.connected());
  unsigned long reader = 0;
  ASSERT_TRUE(stalled.stallIncrTransfer("UTF8_STRING", &reader));
  EXPECT_NE(stalled.eventsSelectedOn(reader) & StructureNotifyMask, 0) << "the program does not watch the reader";
  EXPECT_TRUE(eventually([&] { return (stalled.eventsSelectedOn(reader) & StructureNotifyMask) == 0; }))
      << "the program still watches a reader whose transfer ran out of time";
}

// Standard error of this process while `action` runs.
template <typename Action>
std::string standardErrorOf(Action action) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) {
    return "pipe failed";
  }
  int saved = ::dup(STDERR_FILENO);
  ::dup2(pipeFds[1], STDERR_FILENO);
  ::close(pipeFds[1]);
  action();
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::string text;
  char chunk[1024];
  ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  for (ssize_t count; (count = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;) {
    text.append(chunk, static_cast<std::size_t>(count));
  }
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
    for (int round = 0; round < 3; ++round) {
      EXPECT_TRUE(requestor.abandonIncrTransfer("UTF8_STRING"));
    }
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

// The keeper's /proc entry, read as text ("cmdline", "cwd" as the link's target).
std::string procOf(pid_t pid, const std::string& entry) {
  std::string path = "/proc/" + std::to_string(pid) + "/" + entry;
  char target[4096] = {};
  if (entry == "cwd") {
    ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "";
  }
  int file = ::open(path.c_str(), O_RDONLY);
  ssize_t length = file < 0 ? -1 : ::read(file, target, sizeof target - 1);
  if (file >= 0) {
    ::close(file);
  }
  return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "";
}

TEST_F(X11ClipboardTest, KeeperServesTheTextAfterTheDisplayEndsUntilAnotherClientTakesIt) {
  std::string text = utf8(u8"名前\t略称\r\nZarnok 東京\tTKY\r\n");
  m_display->setClipboardText(platform::CodePage::fromUtf8(text));
  settle();
  XTestClient other(m_server->display());
  ASSERT_TRUE(other.connected());
  unsigned long owner = other.selectionOwner("CLIPBOARD");
  ASSERT_NE(owner, 0u);
  m_display->keepClipboard();
  m_display.reset();

  // The keeper took the selection with a window of its own (or takes it soon: the display's end
  // does not wait long for it); the program's is gone with it.
  EXPECT_TRUE(eventually([&] {
    unsigned long now = other.selectionOwner("CLIPBOARD");
    return now != 0 && now != owner;
  }));
  EXPECT_EQ(paste("UTF8_STRING"), text);
  EXPECT_EQ(paste("text/plain;charset=utf-8"), text);
  EXPECT_THAT(paste("TARGETS"), Not(HasSubstr("\nSTRING\n")));
  pid_t keeper = clipboardOwnerProcess(other);
  ASSERT_GT(keeper, 0);
  ASSERT_NE(keeper, ::getpid());
  // Started afresh from the executable in its keeper mode, not forked from this process; out of
  // the session, in "/", with its X connection and nothing else open.
  std::string command = procOf(keeper, "cmdline");
  EXPECT_THAT(command, HasSubstr(std::string(1, '\0') + "--x11-clipboard-keeper" + std::string(1, '\0')));
  EXPECT_EQ(procOf(keeper, "cwd"), "/");
  std::vector<std::string> files = openFiles(keeper);
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[0], "/dev/null");
  EXPECT_EQ(files[1], "/dev/null");
  EXPECT_EQ(files[2], "/dev/null");
  EXPECT_THAT(files[3], HasSubstr("socket:"));
  EXPECT_EQ(::getsid(keeper), keeper) << "the keeper stayed in the program's session";

  run("printf other | xclip -i -selection clipboard >/dev/null 2>&1");
  int status = -1;
  EXPECT_TRUE(eventually([&] { return ::waitpid(keeper, &status, WNOHANG) == keeper; }))
      << "the keeper still runs after another client took the selection";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(paste("UTF8_STRING"), "other");
}

// A reader that takes the first INCR piece and never asks for the rest holds the keeper only for
// the transfer's bound: once another client has the selection, the keeper ends.
TEST_F(X11ClipboardTest, KeeperEndsDespiteAReaderThatStopsHalfWayThroughALargeText) {
  std::string text(1500000, 'k');
  m_display->setClipboardText(text);
  settle();
  m_display->keepClipboard();
  m_display.reset();
  XTestClient other(m_server->display());
  ASSERT_TRUE(other.connected());
  pid_t keeper = 0;
  ASSERT_TRUE(eventually([&] { return (keeper = clipboardOwnerProcess(other)) > 0; }));
  XTestClient stalled(m_server->display());
  ASSERT_TRUE(stalled.connected());
  ASSERT_TRUE(stalled.stallIncrTransfer("UTF8_STRING"));
  // Others still get the whole text meanwhile.
  std::string pasted = paste("UTF8_STRING");
  EXPECT_TRUE(pasted == text) << "received " << pasted.size() << " bytes";
  run("printf other | xclip -i -selection clipboard >/dev/null 2>&1");
  int status = -1;
  EXPECT_TRUE(eventually([&] { return ::waitpid(keeper, &status, WNOHANG) == keeper; },
                         platform::X11Clipboard::transferLimit + std::chrono::seconds(20)))
      << "a stalled transfer keeps the keeper alive";
}

// This process's children now, by process id.
std::set<pid_t> children() {
  std::set<pid_t> found;
  std::ifstream list("/proc/self/task/" + std::to_string(::getpid()) + "/children");
  for (pid_t child = 0; list >> child;) {
    found.insert(child);
  }
  return found;
}

// The display's end does not wait long for the keeper, which may take the selection after the
// program has gone. It takes it only if no client has taken it since the text was the program's:
// what the user copied meanwhile stays the clipboard's.
TEST_F(X11ClipboardTest, ALateKeeperLeavesANewerCopyAlone) {
  m_display->setClipboardText("the program's");
  settle();
  XTestClient requestor(m_server->display());
  ASSERT_TRUE(requestor.connected());
  Time since = requestor.readClipboardTimestamp();
  ASSERT_NE(since, 0u);
  std::unique_ptr<::Display, int (*)(::Display*)> user(XOpenDisplay(m_server->display().c_str()), XCloseDisplay);
  ASSERT_NE(user, nullptr);
  Window window = XCreateSimpleWindow(user.get(), DefaultRootWindow(user.get()), 0, 0, 1, 1, 0, 0, 0);
  Atom clipboard = XInternAtom(user.get(), "CLIPBOARD", False);
  // While the user's client holds the server the keeper can do nothing, and the user copies.
  XGrabServer(user.get());
  XSync(user.get(), False);
  std::set<pid_t> before = children();
  EXPECT_TRUE(platform::X11ClipboardKeeper::start(m_server->display(), "the program's", since,
                                                  std::chrono::steady_clock::now()));
  std::set<pid_t> after = children();
  XSetSelectionOwner(user.get(), clipboard, window, CurrentTime);
  XUngrabServer(user.get());
  XSync(user.get(), False);
  std::vector<pid_t> started;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(started));
  ASSERT_EQ(started.size(), 1u);
  int status = -1;
  EXPECT_TRUE(eventually([&] { return ::waitpid(started[0], &status, WNOHANG) == started[0]; }))
      << "the keeper took the selection from the newer copy";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(XGetSelectionOwner(user.get(), clipboard), window);
}

// The clipboard manager of Xfce's settings daemon speaks SAVE_TARGETS. (xfce4-clipman owns
// CLIPBOARD_MANAGER but never answers it; parcellite and clipit do not own it.)
TEST_F(X11ClipboardTest, RunningClipboardManagerSavesTheTextWhenTheDisplayEnds) {
  if (!support::DesktopProgram::installed("/usr/bin/xfsettingsd") ||
      !support::DesktopProgram::installed("/usr/bin/dbus-run-session")) {
    GTEST_SKIP() << "xfsettingsd (xfce4-settings) or dbus-run-session is not installed";
  }
  XTestClient other(m_server->display());
  ASSERT_TRUE(other.connected());
  support::DesktopProgram manager(m_server->display(),
                                  {"/usr/bin/dbus-run-session", "--", "/usr/bin/xfsettingsd", "--no-daemon"});
  ASSERT_TRUE(manager.started());
  ASSERT_TRUE(eventually([&] { return other.selectionOwner("CLIPBOARD_MANAGER") != 0; }))
      << "xfsettingsd did not take CLIPBOARD_MANAGER";
  std::string text = utf8(u8"名前\t略称\r\nZarnok 大阪\tOSA\r\n");
  m_display->setClipboardText(platform::CodePage::fromUtf8(text));
  settle();
  unsigned long owner = other.selectionOwner("CLIPBOARD");
  m_display->keepClipboard();
  m_display.reset();
  ASSERT_TRUE(eventually([&] {
    unsigned long now = other.selectionOwner("CLIPBOARD");
    return now != 0 && now != owner;
  })) << "nobody took the selection over";
  EXPECT_EQ(paste("UTF8_STRING"), text);
  // A keeper would still hold the program's selection window.
  int status = 0;
  run("xprop -id " + std::to_string(owner) + " >/dev/null 2>&1", &status);
  EXPECT_NE(status, 0) << "a keeper was started although the manager saved the text";
}

} // namespace
} // namespace testing_x11
