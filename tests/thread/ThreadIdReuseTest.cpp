// The system gives the id of an ended thread to later threads. These tests make it do so at once,
// by setting the last id it handed out (/proc/sys/kernel/ns_last_pid, root only), and check that the
// registry never answers a later thread with the Thread of the earlier one.

#include "thread/Thread.h"

#include "lang/Synchronized.h"
#include "platform/api/Kernel.h"
#include "tests/support/Eventually.h"
#include "thread/ThreadRegistry.h"
#include "thread/WaitFor.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tamsa {
namespace {

class IdRecorder : public Object, public Runnable {
public:
  void run() override { id = GetCurrentThreadId(); }
  std::atomic<DWORD> id = 0;
};

// Whether a thread of this process still holds id. A joined thread may still hold it for a while:
// the join returns when the thread has left its code, the system frees the id when it has put the
// thread away.
bool heldHere(DWORD id) { return access(("/proc/self/task/" + std::to_string(id)).c_str(), F_OK) == 0; }

// Asks the system to give id to the next thread it makes, once no thread of this process holds it.
bool handOutNext(DWORD id) {
  if (!support::eventually([id] { return !heldHere(id); })) {
    return false;
  }
  int file = open("/proc/sys/kernel/ns_last_pid", O_WRONLY);
  if (file < 0) {
    return false;
  }
  std::string text = std::to_string(id - 1);
  bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(file);
  return written;
}

// Runs body on a new std::thread that has the given id. Another process may take the id first, so a
// few attempts are made.
bool onThreadWithId(DWORD id, const std::function<void()>& body) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (!handOutNext(id)) {
      return false;
    }
    bool matched = false;
    std::thread reuser([&] {
      matched = GetCurrentThreadId() == id;
      if (matched) {
        body();
      }
    });
    reuser.join();
    if (matched) {
      return true;
    }
  }
  return false;
}

// Starts a Thread, lets it end and returns the id its thread had.
DWORD runToEnd(Thread& thread, IdRecorder& recorder) {
  thread.start();
  EXPECT_TRUE(waitFor(thread.getHandle(), INFINITE));
  return recorder.id;
}

// Whether this process may set the last id: the file is mode 0666, but the kernel takes a write only
// with CAP_SYS_ADMIN over the PID namespace, so ask it by writing back the value it holds now.
bool idsCanBeChosen() {
  int file = open("/proc/sys/kernel/ns_last_pid", O_RDWR);
  if (file < 0) {
    return false;
  }
  char text[32] = {};
  ssize_t length = read(file, text, sizeof text - 1);
  bool written = length > 0 && pwrite(file, text, static_cast<std::size_t>(length), 0) == length;
  close(file);
  return written;
}

// The right to choose the next id, held against every other process that takes it this way (the
// other test of this file, run beside this one, or another checkout's suite): a lock on the file.
class IdChoice {
public:
  IdChoice() : m_file(open("/proc/sys/kernel/ns_last_pid", O_RDONLY | O_CLOEXEC)) {
    if (m_file >= 0) {
      flock(m_file, LOCK_EX);
    }
  }
  ~IdChoice() {
    if (m_file >= 0) {
      close(m_file);
    }
  }
  IdChoice(const IdChoice&) = delete;
  IdChoice& operator=(const IdChoice&) = delete;

private:
  int m_file;
};

// A skip in SetUp skips the test; one in a helper called from the body would only leave the helper.
class ThreadIdReuse : public testing::Test {
protected:
  void SetUp() override {
    if (!idsCanBeChosen()) {
      GTEST_SKIP() << "needs root to choose thread ids through /proc/sys/kernel/ns_last_pid";
    }
    m_choice = std::make_unique<IdChoice>();
  }
  void TearDown() override { m_choice.reset(); }

private:
  std::unique_ptr<IdChoice> m_choice;
};

TEST_F(ThreadIdReuse, LaterThreadWithTheIdFindsNoThread) {
  for (bool deleteFirst : {true, false}) {
    SCOPED_TRACE(deleteFirst ? "Thread deleted before the id comes back" : "Thread ended, not yet deleted");
    IdRecorder recorder;
    auto thread = std::make_unique<Thread>(&recorder, true);
    DWORD id = runToEnd(*thread, recorder);
    ASSERT_NE(id, 0u);
    if (deleteFirst) {
      thread.reset();
    }
    Thread* seen = reinterpret_cast<Thread*>(1);
    ASSERT_TRUE(onThreadWithId(id, [&] { seen = Thread::currentThread(); })) << "could not get id " << id << " again";
    EXPECT_EQ(seen, nullptr);
  }
}

// A new Thread that gets the id of an ended one is its own current thread, and deleting the old
// Thread afterwards leaves the new one's entry alone.
TEST_F(ThreadIdReuse, NewThreadWithTheIdKeepsItsEntryWhenTheOldOneIsDeleted) {
  IdRecorder firstRecorder;
  auto first = std::make_unique<Thread>(&firstRecorder, false);
  DWORD id = runToEnd(*first, firstRecorder);

  std::unique_ptr<Thread> second;
  IdRecorder secondRecorder;
  HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::atomic<Thread*> seenBySecond = nullptr;
  struct Waiting : public Object, public Runnable {
    HANDLE release;
    std::atomic<Thread*>* seen;
    void run() override {
      WaitForSingleObject(release, INFINITE);
      *seen = Thread::currentThread();
    }
  } waiting;
  waiting.release = release;
  waiting.seen = &seenBySecond;
  for (int attempt = 0; attempt < 50 && !second; ++attempt) {
    ASSERT_TRUE(handOutNext(id));
    auto candidate = std::make_unique<Thread>(&waiting, false);
    // The id is only known by looking the candidate up in the registry under its new id.
    Synchronized guard(&threadRegistry);
    if (threadRegistry.get(static_cast<int>(id)) == candidate.get()) {
      second = std::move(candidate);
    }
  }
  ASSERT_TRUE(second) << "could not get id " << id << " again";
  first.reset();
  second->start();
  SetEvent(release);
  ASSERT_TRUE(waitFor(second->getHandle(), INFINITE));
  EXPECT_EQ(seenBySecond, second.get());
  CloseHandle(release);
}

} // namespace
} // namespace tamsa
