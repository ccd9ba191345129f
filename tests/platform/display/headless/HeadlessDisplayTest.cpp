// The headless display on its own, with a sink that records what it is told.

#include "platform/api/User.h"
#include "platform/display/headless/HeadlessDisplay.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Turns each callback into one line of text in a single list, so that a test can compare the order
// of events of different kinds with one assertion. Surface handles are left out of the lines.
struct RecordingSink : platform::DisplaySink {
  std::vector<std::string> events;
  void keyboard(HWND, const platform::KeyInput& key) override {
    events.push_back((key.down ? "down " : "up ") + std::to_string(key.virtualKey) + (key.alt ? " alt" : ""));
  }
  void characters(HWND, std::string_view text) override { events.push_back("chars " + std::string(text)); }
  void mouse(HWND, UINT message, int x, int y, WPARAM state) override {
    // The message goes in as its decimal number: WM_MOUSEMOVE at 3,4 with no button held becomes
    // "mouse 512 3,4 0".
    events.push_back("mouse " + std::to_string(message) + " " + std::to_string(x) + "," + std::to_string(y) + " " +
                     std::to_string(state));
  }
  void closeRequested(HWND) override { events.push_back("close"); }
  void resized(HWND, int width, int height) override {
    events.push_back("resized " + std::to_string(width) + "x" + std::to_string(height));
  }
  void moved(HWND, int, int) override { events.push_back("moved"); }
  void exposed(HWND, const RECT&) override { events.push_back("exposed"); }
  void connectionLost(std::string_view reason) override { events.push_back("lost " + std::string(reason)); }
  void stateChanged(HWND, platform::SurfaceState) override { events.push_back("state"); }
  void pinged(HWND, long) override { events.push_back("pinged"); }
  void destroyedElsewhere(HWND) override { events.push_back("destroyed"); }
};

// Makes a handle out of a plain number; the tests use it only to name a surface, with no window
// behind it.
HWND surfaceHandle(ULONG_PTR value) { return reinterpret_cast<HWND>(value); }

TEST(HeadlessDisplay, PresentCopiesOnlyTheDamagedRectangleAndPlacingKeepsWhatStillFits) {
  RecordingSink sink;
  platform::HeadlessDisplay display(sink, platform::HeadlessOptions{});
  HWND surface = surfaceHandle(0x100);
  platform::SurfaceSetup setup;
  // Right and bottom are exclusive, so this is a surface of 4 by 3 pixels; its offset of 10,20
  // plays no part in the pixel coordinates below.
  setup.client = RECT{10, 20, 14, 23};
  setup.title = "title";
  ASSERT_TRUE(display.createSurface(surface, setup));
  EXPECT_FALSE(display.isVisible(surface));
  display.showSurface(surface);
  EXPECT_TRUE(display.isVisible(surface));

  // The pixel at x,y holds y * 4 + x + 1, so no source pixel is 0 and a 0 read back means that
  // nothing was copied there.
  std::vector<std::uint32_t> pixels(4 * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<std::uint32_t>(i + 1);
  }
  // The rectangle covers just 1,1 and 2,1, whose values are 6 and 7; the neighbours on either side
  // must stay 0.
  display.present(surface, platform::PixelView{pixels.data(), 4, 3, 4}, RECT{1, 1, 3, 2});
  EXPECT_EQ(display.pixel(surface, 0, 0), 0u);
  EXPECT_EQ(display.pixel(surface, 1, 1), 6u);
  EXPECT_EQ(display.pixel(surface, 2, 1), 7u);
  EXPECT_EQ(display.pixel(surface, 3, 1), 0u);
  // A damage rectangle past the surface is cut, not followed.
  display.present(surface, platform::PixelView{pixels.data(), 4, 3, 4}, RECT{-5, -5, 50, 50});
  EXPECT_EQ(display.pixel(surface, 3, 2), 12u);

  // Narrower and taller at once: 1,1 must keep its 6 although the row length changes from 4 to 2.
  // Keeping the old buffer as one flat run would show 4 there instead. Row 4 is new and reads 0.
  display.placeSurface(surface, RECT{0, 0, 2, 5});
  platform::HeadlessSurface state = *display.surface(surface);
  EXPECT_EQ(state.width, 2);
  EXPECT_EQ(state.height, 5);
  EXPECT_EQ(display.pixel(surface, 1, 1), 6u);
  EXPECT_EQ(display.pixel(surface, 1, 4), 0u);
  EXPECT_EQ(display.title(surface), "title");

  display.destroySurface(surface);
  EXPECT_TRUE(display.surfaces(platform::SurfaceKind::TopLevel).empty());
  EXPECT_FALSE(display.isVisible(surface));
  // A destroyed surface can still be looked up, which lets the test see that a later present is
  // not counted.
  int presents = display.surface(surface)->presentCount;
  display.present(surface, platform::PixelView{pixels.data(), 4, 3, 4}, RECT{0, 0, 4, 3});
  EXPECT_EQ(display.surface(surface)->presentCount, presents);
}

TEST(HeadlessDisplay, InjectedInputReachesTheSinkAsTheUserMadeIt) {
  RecordingSink sink;
  platform::HeadlessDisplay display(sink, platform::HeadlessOptions{});
  HWND surface = surfaceHandle(0x200);
  platform::SurfaceSetup setup;
  setup.client = RECT{0, 0, 10, 10};
  display.createSurface(surface, setup);
  // One call can give several events: a key press reports down and up, and a click reports move,
  // button down and button up. The last argument of click picks the right button here, hence 516
  // and 517, with state 2 (MK_RBUTTON) only while it is down.
  display.pressKey(surface, VK_F4, true);
  display.click(surface, 3, 4, true);
  display.requestClose(surface);
  display.resizeByUser(surface, 30, 20);
  display.typeText(surface, "a");
  display.loseConnection("gone");
  std::vector<std::string> expected{"down 115 alt",    "up 115 alt",      "mouse 512 3,4 0",
                                    "mouse 516 3,4 2", "mouse 517 3,4 0", "close",
                                    "resized 30x20",   "chars a",         "lost gone"};
  EXPECT_EQ(sink.events, expected);
  // The resize must change the surface itself as well as being reported.
  EXPECT_EQ(display.surface(surface)->width, 30);
}

TEST(HeadlessDisplay, WaitingForANewSurfaceWakesWhenItIsShown) {
  RecordingSink sink;
  platform::HeadlessDisplay display(sink, platform::HeadlessOptions{});
  HWND surface = surfaceHandle(0x300);
  // The dialog may appear before or after the wait below begins; either order must pass.
  std::thread maker([&] {
    platform::SurfaceSetup setup;
    setup.kind = platform::SurfaceKind::Dialog;
    display.createSurface(surface, setup);
    display.showSurface(surface);
  });
  // The braces list the surfaces to ignore. None are listed, so the first dialog ends the wait,
  // and the ten seconds are spent only on failure.
  EXPECT_EQ(display.waitForNewSurface(platform::SurfaceKind::Dialog, {}, std::chrono::seconds(10)), surface);
  maker.join();
  // With the dialog listed as known there is nothing new to find, so the wait runs out after 20 ms
  // and gives null.
  EXPECT_EQ(display.waitForNewSurface(platform::SurfaceKind::Dialog, {surface}, std::chrono::milliseconds(20)),
            nullptr);
}

} // namespace
