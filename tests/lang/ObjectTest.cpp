#include "lang/Counter.h"
#include "lang/Interface.h"
#include "lang/Object.h"
#include "lang/Synchronized.h"
#include "tests/support/Eventually.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

using tamsa::Object;
using tamsa::Synchronized;

namespace {

class Probe : public Object {
public:
  using Object::hasMonitor;
};

// True when another thread can take the object's monitor within a second: the thread keeps
// trying after that, so a still-held monitor is reported rather than hanging the test.
bool freeForOtherThreads(Object* object) {
  auto other = std::async(std::launch::async, [object] {
    object->lock();
    object->unlock();
  });
  return other.wait_for(std::chrono::seconds(1)) == std::future_status::ready;
}

class Tracked : public tamsa::Interface {
public:
  explicit Tracked(bool* destroyed) : m_destroyed(destroyed) {}
  ~Tracked() override { *m_destroyed = true; }

private:
  bool* m_destroyed;
};

class Implementation : public Object, public Tracked {
public:
  using Tracked::Tracked;
};

} // namespace

TEST(Object, UnlockWithoutLockDoesNothingAndMakesNoMonitor) {
  Probe object;
  object.unlock();
  EXPECT_FALSE(object.hasMonitor());
  object.lock();
  EXPECT_TRUE(object.hasMonitor());
  object.unlock();
}

TEST(Object, LockIsReentrantAndEachLockNeedsItsUnlock) {
  Probe object;
  object.lock();
  object.lock();
  object.unlock();
  object.unlock();
  EXPECT_TRUE(freeForOtherThreads(&object));
}

TEST(Object, HeldMonitorKeepsOtherThreadsOut) {
  Probe object;
  object.lock();
  std::atomic<bool> entered{false};
  std::atomic<pid_t> otherId{0};
  std::thread other([&] {
    otherId = support::currentThreadId();
    object.lock();
    entered = true;
    object.unlock();
  });
  ASSERT_TRUE(support::eventually([&] { return otherId.load() != 0; }));
  EXPECT_TRUE(support::untilAsleep(otherId)) << "the other thread never blocked on the monitor";
  EXPECT_FALSE(entered.load());
  object.unlock();
  other.join();
  EXPECT_TRUE(entered.load());
}

TEST(Synchronized, ReleasesTheMonitorWhenAnExceptionLeavesTheBlock) {
  Probe object;
  try {
    Synchronized guard(&object);
    throw new tamsa::Counter;
  } catch (tamsa::Counter* thrown) {
    std::unique_ptr<tamsa::Counter> owned(thrown);
  }
  EXPECT_TRUE(freeForOtherThreads(&object));
}

TEST(Interface, DeletesTheWholeObjectThroughAnInterfacePointer) {
  bool destroyed = false;
  tamsa::Interface* asInterface = new Implementation(&destroyed);
  delete asInterface;
  EXPECT_TRUE(destroyed);
}

TEST(Counter, StartsAtZero) {
  tamsa::Counter counter;
  EXPECT_EQ(counter.count, 0);
}

// Two threads take the first lock of fresh objects at the same moment. They must end in one and
// the same critical section: had each made a monitor of its own, both would be inside at once
// (and the sanitizer build would report the monitor that was lost).
TEST(Object, FirstLockRaceEndsInOneCriticalSection) {
  constexpr int ROUNDS = 2000;
  std::atomic<int> round{-1};
  std::atomic<int> arrived{0};
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  std::unique_ptr<Object> objects[ROUNDS];
  for (auto& object : objects) {
    object = std::make_unique<Object>();
  }
  auto contender = [&] {
    for (int r = 0; r < ROUNDS; ++r) {
      while (round.load(std::memory_order_acquire) < r) {
        std::this_thread::yield();
      }
      objects[r]->lock();
      if (inside.fetch_add(1) != 0) {
        overlaps.fetch_add(1);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(20));
      inside.fetch_sub(1);
      objects[r]->unlock();
      arrived.fetch_add(1);
    }
  };
  std::thread first(contender);
  std::thread second(contender);
  for (int r = 0; r < ROUNDS; ++r) {
    round.store(r, std::memory_order_release);
    while (arrived.load() < 2 * (r + 1)) {
      std::this_thread::yield();
    }
  }
  first.join();
  second.join();
  EXPECT_EQ(overlaps.load(), 0);
}
