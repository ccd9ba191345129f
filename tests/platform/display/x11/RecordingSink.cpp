/*
 * Stores each callback's arguments in the shared Records through record, which locks and then
 * wakes waiters. Tests read the result with waitUntil, which blocks until a condition holds, or
 * with snapshot, which copies the present state. Nothing here clears the records, so a condition
 * also sees events from before the wait.
 */
#include "RecordingSink.h"

#include <chrono>

namespace testing_x11 {

void RecordingSink::keyboard(HWND surface, const platform::KeyInput& key) {
  record([&](Records& records) { records.keys.push_back({surface, key}); });
}

void RecordingSink::characters(HWND, std::string_view cp932) {
  // Text from successive calls is joined, so a test need not care how the input was split.
  record([&](Records& records) { records.typed.append(cp932); });
}

void RecordingSink::mouse(HWND surface, UINT message, int x, int y, WPARAM keyState) {
  record([&](Records& records) { records.mice.push_back({surface, message, x, y, keyState}); });
}

void RecordingSink::closeRequested(HWND surface) {
  record([&](Records& records) { records.closes.push_back(surface); });
}

void RecordingSink::resized(HWND, int width, int height) {
  record([&](Records& records) { records.sizes.push_back({width, height}); });
}

void RecordingSink::moved(HWND, int x, int y) {
  record([&](Records& records) { records.positions.push_back({x, y}); });
}

void RecordingSink::stateChanged(HWND, platform::SurfaceState state) {
  record([&](Records& records) { records.states.push_back(state); });
}

void RecordingSink::pinged(HWND, long token) {
  record([&](Records& records) { records.pings.push_back(token); });
}

void RecordingSink::destroyedElsewhere(HWND surface) {
  record([&](Records& records) { records.destroyed.push_back(surface); });
}

// Exposures are dropped: they leave no record and wake no waiter.
void RecordingSink::exposed(HWND, const RECT&) {}

void RecordingSink::connectionLost(std::string_view reason) {
  record([&](Records& records) { records.losses.emplace_back(reason); });
}

bool RecordingSink::waitUntil(const std::function<bool(const Records&)>& done) {
  std::unique_lock lock(m_mutex);
  // The condition is tested before sleeping, so events that have already arrived count. `done`
  // runs with m_mutex held and must not call snapshot or waitUntil, which would lock it again.
  return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return done(m_records); });
}

Records RecordingSink::snapshot() {
  std::lock_guard lock(m_mutex);
  return m_records;
}

} // namespace testing_x11
