// Keys, typed text and the pointer, sent by xdotool through the server as a user would.

#include "X11Fixture.h"
#include "tests/support/XTestClient.h"

#include "platform/api/User.h"
#include "platform/kernel/CodePage.h"

#include <gmock/gmock.h>

namespace testing_x11 {
namespace {

using platform::SurfaceKind;

class X11InputTest : public X11Fixture {
protected:
  // Keys go to the focused window, and the fixture starts no window manager that would hand out
  // the focus, so it is set by hand. With --sync, xdotool returns only once the focus has moved.
  std::string focusedSurface() {
    std::string id = makeSurface(handle(1), SurfaceKind::TopLevel, {50, 50, 250, 150}, "input");
    run("xdotool windowfocus --sync " + id);
    return id;
  }
};

// One expected press, with the modifier flags that have to arrive with it.
struct ExpectedKey {
  UINT virtualKey;
  bool alt;
  bool shift;
};

TEST_F(X11InputTest, KeysBecomeVirtualKeysWithTheirModifiers) {
  focusedSurface();
  run("xdotool key F2 shift+F10 alt+F4 alt+space Escape Return Up Down Left Right a shift+1");
  // The 12 keys named above make 16 presses, since each Shift or Alt is a press of its own before
  // the key it modifies. The Alt press already carries the alt flag, while the Shift press does
  // not yet carry shift; only the key after it does.
  std::vector<ExpectedKey> expected = {
      {VK_F2, false, false},     {VK_SHIFT, false, false}, {VK_F10, false, true},    {VK_MENU, true, false},
      {VK_F4, true, false},      {VK_MENU, true, false},   {VK_SPACE, true, false},  {VK_ESCAPE, false, false},
      {VK_RETURN, false, false}, {VK_UP, false, false},    {VK_DOWN, false, false},  {VK_LEFT, false, false},
      {VK_RIGHT, false, false},  {'A', false, false},      {VK_SHIFT, false, false}, {'1', false, true},
  };
  // Releases are recorded in the same list, so they are filtered out before the order is compared.
  auto presses = [](const Records& records) {
    std::vector<KeyRecord> down;
    for (const KeyRecord& record : records.keys) {
      if (record.key.down) {
        down.push_back(record);
      }
    }
    return down;
  };
  ASSERT_TRUE(m_sink.waitUntil([&](const Records& records) { return presses(records).size() >= expected.size(); }));
  Records records = m_sink.snapshot();
  std::vector<KeyRecord> down = presses(records);
  // The wait above accepts more presses than expected, so the exact count is checked before
  // indexing.
  ASSERT_EQ(down.size(), expected.size());
  for (std::size_t index = 0; index < expected.size(); ++index) {
    SCOPED_TRACE("key " + std::to_string(index));
    EXPECT_EQ(down[index].surface, handle(1));
    EXPECT_EQ(down[index].key.virtualKey, expected[index].virtualKey);
    EXPECT_EQ(down[index].key.alt, expected[index].alt);
    EXPECT_EQ(down[index].key.shift, expected[index].shift);
    EXPECT_FALSE(down[index].key.repeat);
  }
  // Every press is released again, and Alt+Space types no space.
  EXPECT_EQ(records.keys.size(), 2 * expected.size());
  // Escape types 0x1b, Return a carriage return and shift+1 an exclamation mark. The function and
  // arrow keys add nothing.
  EXPECT_EQ(records.typed, "\x1b\ra!");
}

TEST_F(X11InputTest, KeyHeldDownRepeats) {
  std::string id = focusedSurface();
  // The server sends presses alone while a key is held (the backend asks for that), then the
  // release; then the key is pressed anew.
  XTestClient server(m_server->display());
  ASSERT_TRUE(server.connected());
  // True is a press and false a release. The window id is text such as "0x200001", which stoul
  // reads in base 16, prefix included.
  server.sendKeys(std::stoul(id, nullptr, 16), "F2", {true, true, true, false, true, false});
  ASSERT_TRUE(m_sink.waitUntil([](const Records& records) { return records.keys.size() >= 6; }));
  std::vector<std::pair<bool, bool>> downAndRepeat;
  for (const KeyRecord& record : m_sink.snapshot().keys) {
    EXPECT_EQ(record.key.virtualKey, VK_F2);
    downAndRepeat.emplace_back(record.key.down, record.key.repeat);
  }
  // The second and third presses have no release before them and count as repeats. The press after
  // the release starts over with repeat false.
  EXPECT_EQ(downAndRepeat,
            (std::vector<std::pair<bool, bool>>{
                {true, false}, {true, true}, {true, true}, {false, false}, {true, false}, {false, false}}));
}

TEST_F(X11InputTest, TypedTextArrivesInCp932) {
  focusedSurface();
  // Kanji come as Unicode keysyms, half-width katakana as kana keysyms (or Unicode ones).
  XTestClient keyboard(m_server->display());
  ASSERT_TRUE(keyboard.connected());
  // These are the characters 名, 前 and ｱ of the text below, the last under both of its keysyms.
  // They are bound before xdotool types, since it sends characters as key events.
  keyboard.bindKeysyms({"U540D", "U524D", "kana_A", "UFF71"});
  run(utf8(u8"xdotool type 'aZ1 -名前ｱ'"));
  // The wait counts CP932 bytes, not characters: five ASCII bytes, two for each kanji and one for
  // the half-width katakana make 10.
  std::string expected = cp932(u8"aZ1 -名前ｱ");
  EXPECT_TRUE(m_sink.waitUntil([&](const Records& records) { return records.typed.size() >= expected.size(); }));
  // Compared as UTF-8, so that a failure prints readable text.
  EXPECT_EQ(platform::CodePage::toUtf8(m_sink.snapshot().typed), utf8(u8"aZ1 -名前ｱ"));
}

TEST_F(X11InputTest, PointerButtonsWheelAndMotion) {
  std::string id = focusedSurface();
  // Clicks 1 and 3 give a press and a release each, 4 and 5 are X's wheel up and down and give one
  // message each, and the click with Shift gives two more: 8 in all.
  run("xdotool mousemove --window " + id + " 10 20 click 1 click 3 click 4 click 5 keydown shift click 1 keyup shift");
  // Moves are left out because their number is not fixed.
  auto buttons = [](const Records& records) {
    std::vector<MouseRecord> found;
    for (const MouseRecord& record : records.mice) {
      if (record.message != WM_MOUSEMOVE) {
        found.push_back(record);
      }
    }
    return found;
  };
  ASSERT_TRUE(m_sink.waitUntil([&](const Records& records) { return buttons(records).size() >= 8; }));
  Records records = m_sink.snapshot();
  std::vector<MouseRecord> seen = buttons(records);
  struct Expected {
    UINT message;
    WPARAM keyState;
  };
  // The key state is the one after the event: a press includes its own button, a release no longer
  // does. The wheel has its distance in the high word, so 120 gives 0x00780000. The cast to WORD
  // turns -120 into 0xFF88 first, which keeps the sign from spreading into the upper half of a
  // 64-bit WPARAM.
  const Expected expected[] = {
      {WM_LBUTTONDOWN, MK_LBUTTON},
      {WM_LBUTTONUP, 0},
      {WM_RBUTTONDOWN, MK_RBUTTON},
      {WM_RBUTTONUP, 0},
      {WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16},
      {WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<WORD>(-120)) << 16},
      {WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT},
      {WM_LBUTTONUP, MK_SHIFT},
  };
  ASSERT_EQ(seen.size(), std::size(expected));
  for (std::size_t index = 0; index < std::size(expected); ++index) {
    SCOPED_TRACE("button event " + std::to_string(index));
    EXPECT_EQ(seen[index].message, expected[index].message);
    EXPECT_EQ(seen[index].keyState, expected[index].keyState);
    EXPECT_EQ(seen[index].x, 10);
    EXPECT_EQ(seen[index].y, 20);
  }
  ASSERT_FALSE(records.mice.empty());
  // The pointer has to reach its place before the first button, so a move leads the list.
  EXPECT_EQ(records.mice.front().message, static_cast<UINT>(WM_MOUSEMOVE));
}

TEST_F(X11InputTest, ShownMenuTakesKeyboardAndPointerUntilHidden) {
  std::string owner = focusedSurface();
  makeSurface(handle(2), SurfaceKind::Menu, {60, 60, 160, 100}, "", handle(1));
  // The owner keeps the focus, yet the keys and a click elsewhere go to the menu.
  run("xdotool key Down mousemove 240 140 click 1");
  // One Down key gives two records, press and release. The click is counted by its release, so its
  // press is already recorded when the wait ends.
  auto onMenu = [](const Records& records) {
    int keys = 0;
    int clicks = 0;
    for (const KeyRecord& record : records.keys) {
      keys += record.surface == handle(2) && record.key.virtualKey == VK_DOWN;
    }
    for (const MouseRecord& record : records.mice) {
      clicks += record.surface == handle(2) && record.message == WM_LBUTTONUP;
    }
    return keys == 2 && clicks == 1;
  };
  ASSERT_TRUE(m_sink.waitUntil(onMenu));
  Records records = m_sink.snapshot();
  for (const MouseRecord& record : records.mice) {
    // The menu measures 100 by 40, so the expected position 180, 80 lies beyond its right and
    // bottom edges.
    if (record.message == WM_LBUTTONDOWN) {
      // Relative to the menu, outside it: the menu loop closes on such a click.
      EXPECT_EQ(record.x, 240 - 60);
      EXPECT_EQ(record.y, 140 - 60);
    }
  }

  m_display->hideSurface(handle(2));
  // The hiding must be complete before the next key is sent, or the menu could still receive it.
  settle();
  run("xdotool key Up");
  ASSERT_TRUE(m_sink.waitUntil([](const Records& records) {
    for (const KeyRecord& record : records.keys) {
      if (record.surface == handle(1) && record.key.virtualKey == VK_UP) {
        return true;
      }
    }
    return false;
  }));
}

} // namespace
} // namespace testing_x11
