// The program's window as a user meets it: found by its class and title, the system menu from
// the keyboard and the mouse, the copy command feeding the X clipboard, closing, the failure
// message box, and the end of the X server. A screenshot of the filled window is kept in the build
// folder (tests/gui/zarnok-mirrors-window.png).

#include "GuiProgram.h"
#include "XTestClient.h"
#include "XvfbServer.h"
#include "platform/kernel/CodePage.h"
#include "tests/e2e/Fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace {

using testing_x11::XvfbServer;

constexpr const char* FTP_SETTINGS = "page\thttp://127.0.0.1/downloadsite.html\nmode\tftp\nloop\t1\ntimeout\t5000\n";

// The mirror-list page is in the system's code page, as the service publishes it.
std::string cp932(const std::string& utf8) { return platform::CodePage::fromUtf8(utf8); }

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Polls for what other processes do, up to a bound; the bound only ends a test that failed.
bool eventually(const std::function<bool()>& done, int milliseconds = 15000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  return true;
}

// Context switches of every thread of a process so far: a program that polls wakes up for them.
long contextSwitches(const std::string& pid) {
  long total = 0;
  std::string tasks = "/proc/" + pid + "/task";
  DIR* directory = opendir(tasks.c_str());
  if (directory == nullptr)
    return -1;
  while (dirent* entry = readdir(directory)) {
    if (entry->d_name[0] == '.')
      continue;
    std::ifstream status(tasks + "/" + entry->d_name + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        total += std::atol(line.substr(line.find(':') + 1).c_str());
    }
  }
  closedir(directory);
  return total;
}

class GuiTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (std::getenv("ZARNOK_NO_NETNS") != nullptr)
      GTEST_SKIP() << "needs a private network namespace for its fixtures";
    if (!XvfbServer::available())
      GTEST_SKIP() << "Xvfb is not installed (/usr/bin/Xvfb)";
    m_x = std::make_unique<XvfbServer>();
    ASSERT_FALSE(m_x->display().empty()) << "Xvfb did not start";
  }

  std::string x(const std::string& command) { return m_x->run(command); }
  std::string title(const std::string& window) { return firstLine(x("xdotool getwindowname " + window + " 2>/dev/null")); }
  // The first visible window of a class, waiting for it to appear; "" when none does.
  std::string waitForClass(const std::string& windowClass) {
    std::string found;
    eventually([&] {
      found = firstLine(x("xdotool search --onlyvisible --class " + windowClass + " 2>/dev/null"));
      return !found.empty();
    });
    return found;
  }
  bool goneClass(const std::string& windowClass) {
    return eventually([&] { return x("xdotool search --onlyvisible --class " + windowClass + " 2>/dev/null").empty(); });
  }
  // The pixels of one window, as xwd gives them after its header and colour table.
  std::string pixelsOf(const std::string& window) {
    std::string dump = x("xwd -silent -id " + window);
    if (dump.size() < 100)
      return "";
    auto card32 = [&](std::size_t at) {
      return static_cast<std::size_t>(static_cast<unsigned char>(dump[at])) << 24 |
             static_cast<std::size_t>(static_cast<unsigned char>(dump[at + 1])) << 16 |
             static_cast<std::size_t>(static_cast<unsigned char>(dump[at + 2])) << 8 |
             static_cast<std::size_t>(static_cast<unsigned char>(dump[at + 3]));
    };
    return dump.substr(std::min(dump.size(), card32(0) + card32(76) * 12));
  }
  // A PNG in the build folder, of one window or of the whole screen.
  void screenshot(const std::string& name, const std::string& window = "") {
    std::string source = window.empty() ? "-root" : "-id " + window;
    x("xwd -silent " + source + " | /usr/bin/convert xwd:- " + std::string(TAMSA_BINARY_DIR) + "/tests/gui/" + name);
  }

  std::unique_ptr<XvfbServer> m_x;
};

TEST_F(GuiTest, WindowMenusCopyAndClose) {
  e2e::FtpGreeter tokyo("127.0.0.21", {e2e::Greeting::after(10)});
  e2e::FtpGreeter osaka("127.0.0.22", {e2e::Greeting::after(900)});
  e2e::FtpGreeter nagoya("127.0.0.23", {e2e::Greeting::after(150)});
  e2e::PageServer page("127.0.0.1", 80,
                       e2e::mirrorListPage({{"TKY", cp932("東京ミラー"), "127.0.0.21"},
                                            {"OSA", cp932("大阪ミラー"), "127.0.0.22"},
                                            {"NGO", cp932("名古屋ミラー"), "127.0.0.23"}}));
  gui::GuiProgram program(m_x->display(), FTP_SETTINGS);

  std::string window = waitForClass("tamsa-Window");
  ASSERT_FALSE(window.empty()) << "no window of class tamsa-Window";
  EXPECT_EQ(firstLine(x("xdotool search --name '^Zarnokへの道 - 計測中$'")), window);
  EXPECT_EQ(title(window), "Zarnokへの道 - 計測中");
  ASSERT_TRUE(eventually([&] { return title(window) == "Zarnokへの道"; })) << "title stayed " << title(window);
  EXPECT_EQ(firstLine(x("xdotool search --name '^Zarnokへの道$'")), window);
  std::string properties = x("xprop -id " + window);
  EXPECT_NE(properties.find("WM_CLASS(STRING) = \"zarnok-mirrors\", \"tamsa-Window\""), std::string::npos);
  EXPECT_NE(properties.find("_NET_WM_ICON(CARDINAL)"), std::string::npos) << "the class icon is not on the window";
  screenshot("zarnok-mirrors-window.png", window);

  // Idle after the pass: no thread of the program wakes up while nothing happens.
  std::string pid = firstLine(x("xdotool getwindowpid " + window));
  long before = contextSwitches(pid);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  long after = contextSwitches(pid);
  ASSERT_GE(before, 0);
  EXPECT_LE(after - before, 3) << "the idle program woke up " << (after - before) << " times in 2 s";

  // Shift+F10 opens the system menu on its first item, the copy command; Enter carries it out.
  x("xdotool windowfocus --sync " + window + " key shift+F10");
  std::string menu = waitForClass("tamsa-Menu");
  ASSERT_FALSE(menu.empty()) << "Shift+F10 opened no menu";
  std::string keyboardMenu = pixelsOf(menu);
  screenshot("zarnok-mirrors-menu.png");
  x("xdotool key Return");
  ASSERT_TRUE(goneClass("tamsa-Menu"));
  std::string copied;
  ASSERT_TRUE(eventually([&] {
    copied = x("timeout 5 xclip -o -selection clipboard");
    return copied.find("名古屋ミラー") != std::string::npos;
  })) << copied;
  EXPECT_EQ(copied.substr(0, copied.find("\r\n")), "名前\t略称\tアドレス\tftp 応答時間");
  std::istringstream lines(copied);
  std::string line;
  std::vector<std::string> rows;
  while (std::getline(lines, line)) {
    ASSERT_FALSE(line.empty()) << "a line that does not end in CR LF";
    EXPECT_EQ(line.back(), '\r') << line;
    std::size_t abbreviation = line.find('\t') + 1;
    rows.push_back(line.substr(abbreviation, line.find('\t', abbreviation) - abbreviation));
  }
  // Fastest first.
  EXPECT_EQ(rows, (std::vector<std::string>{"略称", "TKY", "NGO", "OSA"})) << copied;
  EXPECT_EQ(copied.back(), '\n');
  EXPECT_EQ(copied.find('\0'), std::string::npos);

  // A right-click anywhere opens the same menu, again on its first item; Escape closes it.
  x("xdotool mousemove --window " + window + " 200 80 click 3");
  menu = waitForClass("tamsa-Menu");
  ASSERT_FALSE(menu.empty()) << "a right-click opened no menu";
  EXPECT_TRUE(pixelsOf(menu) == keyboardMenu) << "the menu of the right-click looks different";
  x("xdotool key Escape");
  ASSERT_TRUE(goneClass("tamsa-Menu"));

  x("xdotool windowfocus --sync " + window + " key alt+F4");
  gui::Ending run = program.wait(30);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST_F(GuiTest, DesktopCloseRequestEndsWithZero) {
  e2e::FtpGreeter tokyo("127.0.0.21", {e2e::Greeting::after(10)});
  e2e::PageServer page("127.0.0.1", 80, e2e::mirrorListPage({{"TKY", cp932("東京ミラー"), "127.0.0.21"}}));
  gui::GuiProgram program(m_x->display(), FTP_SETTINGS);
  std::string window = waitForClass("tamsa-Window");
  ASSERT_FALSE(window.empty());
  ASSERT_TRUE(eventually([&] { return title(window) == "Zarnokへの道"; }));
  // What a desktop's window manager sends for its close button.
  testing_x11::XTestClient desktop(m_x->display());
  ASSERT_TRUE(desktop.connected());
  desktop.sendDeleteWindow(std::stoul(window));
  gui::Ending run = program.wait(30);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 0) << run.err;
}

TEST_F(GuiTest, UnreachablePageShowsTheMessageBoxAndEndsWithOne) {
  // Nothing listens on port 80: the page cannot be fetched.
  gui::GuiProgram program(m_x->display(), FTP_SETTINGS);
  std::string window = waitForClass("tamsa-Window");
  ASSERT_FALSE(window.empty());
  std::string dialog = waitForClass("tamsa-Dialog");
  ASSERT_FALSE(dialog.empty()) << "no message box";
  EXPECT_EQ(title(dialog), "Zarnokへの道");
  std::string properties = x("xprop -id " + dialog);
  std::ostringstream owner;
  owner << "WM_TRANSIENT_FOR(WINDOW): window id # 0x" << std::hex << std::stoul(window);
  EXPECT_NE(properties.find(owner.str()), std::string::npos) << properties;
  EXPECT_NE(properties.find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos);
  screenshot("zarnok-mirrors-message.png");

  // The box has the keyboard without anyone giving it the focus.
  x("xdotool key Return");
  gui::Ending run = program.wait(30);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 1) << run.err;
}

TEST_F(GuiTest, LosingTheXServerEndsTheProgramWithOne) {
  // A mirror that accepts and never greets: the probe waits on it until its time-out.
  int listener = e2e::listenOn("127.0.0.21", 21);
  ASSERT_GE(listener, 0);
  e2e::PageServer page("127.0.0.1", 80, e2e::mirrorListPage({{"SLW", cp932("遅いミラー"), "127.0.0.21"}}));
  gui::GuiProgram program(m_x->display(), FTP_SETTINGS);
  ASSERT_FALSE(waitForClass("tamsa-Window").empty());
  pollfd probe{listener, POLLIN, 0};
  ASSERT_EQ(poll(&probe, 1, 15000), 1) << "the pass did not reach the probe";
  int connection = accept(listener, nullptr, nullptr);
  m_x->kill();
  gui::Ending run = program.wait(30);
  EXPECT_TRUE(run.exited);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("closed the connection"), std::string::npos) << run.err;
  EXPECT_LT(run.seconds, 15) << "the program waited for the probe it could not show";
  close(connection);
  close(listener);
}

} // namespace
