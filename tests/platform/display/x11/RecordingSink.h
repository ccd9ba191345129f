/*
 * Lets one thread report display events while a test thread waits for them. Every recording
 * callback goes through record, which changes m_records under m_mutex and then signals m_changed.
 * waitUntil and snapshot take the same mutex, so a reader never sees a half-written entry.
 */
#pragma once
// A DisplaySink that records what the backend reports, for tests to wait on.

#include "platform/display/Display.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace testing_x11 {

struct MouseRecord {
  HWND surface;
  UINT message;
  int x;
  int y;
  WPARAM keyState;
};

struct KeyRecord {
  HWND surface;
  platform::KeyInput key;
};

// Each kind of event has its own list in order of arrival; the order between different lists is
// not kept.
struct Records {
  std::vector<KeyRecord> keys;
  std::vector<MouseRecord> mice;
  std::string typed; // CP932
  std::vector<HWND> closes;
  std::vector<SIZE> sizes;
  std::vector<std::string> losses;
  std::vector<POINT> positions;
  std::vector<platform::SurfaceState> states;
  std::vector<long> pings;
  std::vector<HWND> destroyed;
};

class RecordingSink : public platform::DisplaySink {
public:
  void keyboard(HWND surface, const platform::KeyInput& key) override;
  void characters(HWND surface, std::string_view cp932) override;
  void mouse(HWND surface, UINT message, int x, int y, WPARAM keyState) override;
  void closeRequested(HWND surface) override;
  void resized(HWND surface, int width, int height) override;
  void moved(HWND surface, int x, int y) override;
  void exposed(HWND surface, const RECT& area) override;
  void connectionLost(std::string_view reason) override;
  void stateChanged(HWND surface, platform::SurfaceState state) override;
  void pinged(HWND surface, long token) override;
  void destroyedElsewhere(HWND surface) override;

  // Waits (up to a generous bound) until `done` holds over the records; false if it never did.
  bool waitUntil(const std::function<bool(const Records&)>& done);
  // Returns a copy, which stays unchanged while further events arrive.
  Records snapshot();

private:
  // `action` runs under the lock, so it should only touch the records it is given; calling back
  // into the sink would lock m_mutex twice.
  template <typename Action>
  void record(Action action) {
    {
      std::lock_guard lock(m_mutex);
      action(m_records);
    }
    // Signalled after the inner scope has released the mutex, so a woken waiter can take it at
    // once.
    m_changed.notify_all();
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  Records m_records;
};

} // namespace testing_x11
