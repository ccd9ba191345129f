/*
 * Checks calls that reach a window from a thread other than the one that made it. Such a call is
 * answered only while the owning thread serves messages, so one test leaves the owner waiting and
 * expects a time-out, and the others run serveUntilQuit there. Promises hand the window pointer
 * over once the window is ready, and each test joins its second thread before it ends.
 */
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lang/ApiException.h"
#include "lang/String.h"
#include "platform/api/Kernel.h"
#include "platform/api/User.h"
#include "ui/BorderLayout.h"
#include "ui/Frame.h"
#include "ui/ListView.h"
#include "ui/Window.h"

namespace {

void serveUntilQuit() {
  MSG message{};
  // GetMessageA also serves messages sent by other threads while it waits. It gives 0 for WM_QUIT
  // and -1 on failure, and both end the loop.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

class SendMessageThreadTest : public ::testing::Test {
protected:
  void SetUp() override { PlatformChooseDisplay(TRUE); }
};

} // namespace

TEST_F(SendMessageThreadTest, SendMessageThrowsWhenTheOwningThreadDoesNotAnswerInTime) {
  std::promise<tamsa::Window*> made;
  std::promise<void> mayQuit;
  std::thread owner([&] {
    auto window = std::make_unique<tamsa::Window>(nullptr, 0, WS_POPUP);
    SetWindowTextA(window->getHandle(), "owned");
    // The pointer is lent: the window dies with this thread's function, so the test may use it
    // only until it lets the thread go.
    made.set_value(window.get());
    // A plain wait serves no sent messages.
    mayQuit.get_future().wait();
  });
  tamsa::Window* window = made.get_future().get();

  try {
    window->sendMessage(WM_GETTEXTLENGTH, 0, 0);
    ADD_FAILURE() << "no time-out";
  } catch (tamsa::ApiException* caught) {
    std::unique_ptr<tamsa::ApiException> owned(caught);
    EXPECT_EQ(owned->getCode(), static_cast<int>(ERROR_TIMEOUT));
    EXPECT_EQ(owned->getMessage(), nullptr);
  }
  // Must come before the join, as the owner waits for it.
  mayQuit.set_value();
  owner.join();
}

TEST_F(SendMessageThreadTest, SendMessageReturnsTheResultFromTheOwningThread) {
  std::promise<tamsa::Window*> made;
  std::promise<DWORD> ownerId;
  std::thread owner([&] {
    auto window = std::make_unique<tamsa::Window>(nullptr, 0, WS_POPUP);
    SetWindowTextA(window->getHandle(), "owned");
    ownerId.set_value(GetCurrentThreadId());
    made.set_value(window.get());
    serveUntilQuit();
  });
  const DWORD id = ownerId.get_future().get();
  tamsa::Window* window = made.get_future().get();
  // The length of "owned", set by the owner before it handed the window over.
  EXPECT_EQ(window->sendMessage(WM_GETTEXTLENGTH, 0, 0), 5);
  // Goes to the thread, not to a window, and ends its loop so that the join can return.
  PostThreadMessageA(id, WM_QUIT, 0, 0);
  owner.join();
}

TEST_F(SendMessageThreadTest, AWorkerFillsAndReadsTheListWhileTheWindowThreadServesIt) {
  tamsa::Frame frame("list");
  frame.setLayout(new tamsa::BorderLayout());
  auto* list = new tamsa::ListView();
  frame.add(list, tamsa::BorderLayout::CENTER);
  HWND handle = frame.getHandle();

  // Needs no lock: the worker alone writes it, and the test reads it after the join.
  std::vector<std::string> read;
  std::thread worker([&] {
    list->insertColumn(0, "name", 100);
    list->insertColumn(1, "ping", 100);
    for (const char* name : {"a", "b", "c"}) {
      list->addItem(new tamsa::String(name));
    }
    list->setItemText(1, 1, "3 ms");
    for (int row = 0;; ++row) {
      tamsa::String* text = list->getItemText(row, 0);
      // Null marks the end of the list; with three items that is row 3.
      if (text == nullptr) {
        break;
      }
      read.emplace_back(text->getBytes());
      text->release();
    }
    tamsa::String* time = list->getItemText(1, 1);
    read.emplace_back(time->getBytes());
    time->release();
    // Sent last, because closing the frame posts the quit that ends the loop serving the worker's
    // calls.
    PostMessageA(handle, WM_CLOSE, 0, 0);
  });
  // Has to run before the join: the worker's list calls need this thread to answer them.
  serveUntilQuit();
  worker.join();
  EXPECT_EQ(read, (std::vector<std::string>{"a", "b", "c", "3 ms"}));
}
