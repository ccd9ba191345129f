// Top-level surfaces as other X clients see them: their properties, their pixels, and what the
// backend reports when the server changes them.

#include "X11Fixture.h"
#include "tests/support/XTestClient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <thread>

namespace testing_x11 {
namespace {

using platform::SurfaceKind;
using ::testing::HasSubstr;
using ::testing::Not;

// The fixture starts a bare server without a window manager, so nothing but the backend and the
// test's own clients places, sizes or decorates these windows.
class X11SurfaceTest : public X11Fixture {};

TEST_F(X11SurfaceTest, TopLevelWindowCarriesClassTitleAndCloseProtocol) {
  std::string id =
      makeSurface(handle(1), SurfaceKind::TopLevel, {100, 120, 540, 280}, cp932(u8"Zarnokへの道 - 計測中"));
  std::string properties = run("xprop -id " + id);
  EXPECT_THAT(properties, HasSubstr("WM_CLASS(STRING) = \"zarnok-mirrors\", \"Zarnok-mirrors\""));
  EXPECT_THAT(properties, HasSubstr(utf8(u8"_NET_WM_NAME(UTF8_STRING) = \"Zarnokへの道 - 計測中\"")));
  EXPECT_THAT(properties, HasSubstr(utf8(u8"WM_NAME(UTF8_STRING) = \"Zarnokへの道 - 計測中\"")));
  EXPECT_THAT(properties, HasSubstr("WM_DELETE_WINDOW"));
  EXPECT_THAT(properties, HasSubstr("_NET_WM_WINDOW_TYPE_NORMAL"));

  // The client rectangle holds edges, not a size: 540 - 100 gives the width 440 and 280 - 120 the
  // height 160.
  std::string geometry = run("xwininfo -id " + id);
  EXPECT_THAT(geometry, HasSubstr("Absolute upper-left X:  100"));
  EXPECT_THAT(geometry, HasSubstr("Absolute upper-left Y:  120"));
  EXPECT_THAT(geometry, HasSubstr("Width: 440"));
  EXPECT_THAT(geometry, HasSubstr("Height: 160"));
  EXPECT_THAT(geometry, HasSubstr("IsViewable"));

  // The title is kept in two properties, and both have to follow the change.
  m_display->setTitle(handle(1), cp932(u8"Zarnokへの道"));
  settle();
  EXPECT_THAT(
      run("xprop -id " + id + " _NET_WM_NAME WM_NAME"),
      HasSubstr(utf8(u8"_NET_WM_NAME(UTF8_STRING) = \"Zarnokへの道\"\nWM_NAME(UTF8_STRING) = \"Zarnokへの道\"")));
  // How the tests of the whole program find the window.
  EXPECT_EQ(run("xdotool search --classname '^zarnok-mirrors$'"), std::to_string(std::stoul(id, nullptr, 16)) + "\n");
  // xdotool prints ids in decimal while windowId gives hexadecimal: 0x200001 becomes 2097153.
  // Comparing the whole output also shows that no second window matches.
  EXPECT_EQ(run(utf8(u8"xdotool search --name '^Zarnokへの道$'")), std::to_string(std::stoul(id, nullptr, 16)) + "\n");
}

TEST_F(X11SurfaceTest, DialogIsTransientForItsOwnerAndMenuBypassesTheWindowManager) {
  std::string owner = makeSurface(handle(1), SurfaceKind::TopLevel, {100, 100, 540, 260}, "owner");
  std::string dialog =
      makeSurface(handle(2), SurfaceKind::Dialog, {150, 120, 450, 220}, cp932(u8"Zarnokへの道"), handle(1));
  std::string properties = run("xprop -id " + dialog);
  EXPECT_THAT(properties, HasSubstr("_NET_WM_WINDOW_TYPE_DIALOG"));
  // xprop prints the owner's id in the same "0x..." form that makeSurface returns, so the two can
  // be joined as text.
  EXPECT_THAT(properties, HasSubstr("WM_TRANSIENT_FOR(WINDOW): window id # " + owner));
  EXPECT_THAT(properties, HasSubstr("_NET_WM_STATE_MODAL"));
  // The program's class, as the desktop groups its windows, with a name of its own.
  EXPECT_THAT(properties, HasSubstr("WM_CLASS(STRING) = \"zarnok-mirrors-dialog\", \"Zarnok-mirrors\""));
  EXPECT_THAT(properties, HasSubstr(utf8(u8"_NET_WM_NAME(UTF8_STRING) = \"Zarnokへの道\"")));
  // A dialog stays under the window manager's control, unlike the menu below, whose
  // override-redirect flag tells the manager to leave it alone.
  EXPECT_THAT(run("xwininfo -id " + dialog), HasSubstr("Override Redirect State: no"));

  std::string menu = makeSurface(handle(3), SurfaceKind::Menu, {120, 130, 220, 190}, "", handle(1));
  EXPECT_THAT(run("xwininfo -id " + menu), HasSubstr("Override Redirect State: yes"));
  EXPECT_THAT(run("xprop -id " + menu), HasSubstr("_NET_WM_WINDOW_TYPE_POPUP_MENU"));
  // Being the owner of a dialog and a menu must not make the top-level window transient itself.
  EXPECT_THAT(run("xprop -id " + owner), Not(HasSubstr("WM_TRANSIENT_FOR")));
}

TEST_F(X11SurfaceTest, IconBecomesNetWmIconInArgb) {
  std::string id = makeSurface(handle(1), SurfaceKind::TopLevel, {0, 0, 100, 100}, "icon");
  // 3 × 2 pixels in a buffer 4 pixels wide: the fourth column must not reach the icon.
  std::vector<std::uint32_t> pixels = {0xFF112233, 0x80FFFFFF, 0x00000000, 0xDEADBEEF,
                                       0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xDEADBEEF};
  // The last three numbers are width, height and row length in pixels. The property holds the
  // width, the height and then the rows as unsigned 32-bit values: 0xFF112233 reads as 4279312947
  // and 0x80FFFFFF as 2164260863, so the alpha byte is kept.
  m_display->setIcon(handle(1), {pixels.data(), 3, 2, 4});
  settle();
  // Read as plain numbers: xprop would otherwise draw the icon.
  EXPECT_EQ(run("xprop -id " + id + " -notype -f _NET_WM_ICON 32c '=$0+\\n' _NET_WM_ICON"),
            "_NET_WM_ICON=3, 2, 4279312947, 2164260863, 0, 4294901760, 4278255360, 4278190335\n");
}

TEST_F(X11SurfaceTest, PresentShowsOnlyTheDamagedPartAndExposeRepaintsIt) {
  std::string id = makeSurface(handle(1), SurfaceKind::TopLevel, {10, 10, 90, 50}, "pixels");
  std::vector<std::uint32_t> buffer(80 * 40);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 80; ++x) {
      // The left half is red and the right half blue, which lets a few sample points tell the
      // halves apart.
      buffer[static_cast<std::size_t>(y) * 80 + x] = x < 40 ? 0xFF0000 : 0x0000FF;
    }
  }
  // The view points into the buffer, so the changes made below are seen by later presents without
  // building it again.
  platform::PixelView view{buffer.data(), 80, 40, 80};
  m_display->present(handle(1), view, {0, 0, 80, 40});

  // A change inside the damaged rectangle shows; one outside it does not.
  buffer[5 * 80 + 45] = 0x00FF00;
  buffer[30 * 80 + 10] = 0xFFFFFF;
  // The damage runs from 44, 4 to 50, 10. The green pixel at 45, 5 lies in it and the white one at
  // 10, 30 does not, so the capture must still show red there.
  m_display->present(handle(1), view, {44, 4, 50, 10});
  Capture shown = capture(id);
  ASSERT_EQ(shown.width, 80);
  ASSERT_EQ(shown.height, 40);
  EXPECT_EQ(shown.at(0, 0), 0xFF0000u);
  EXPECT_EQ(shown.at(79, 39), 0x0000FFu);
  EXPECT_EQ(shown.at(45, 5), 0x00FF00u);
  EXPECT_EQ(shown.at(10, 30), 0xFF0000u);

  // Damage reaching past the buffer is cut to it.
  m_display->present(handle(1), view, {-20, -20, 500, 500});
  // Unmapped and mapped again, the window gets Expose events and no new present.
  m_display->hideSurface(handle(1));
  // Lets the unmapping finish before the window is shown again, so that the two steps stay
  // separate.
  settle();
  m_display->showSurface(handle(1));
  Capture again = capture(id);
  ASSERT_EQ(again.pixels.size(), 80u * 40u);
  EXPECT_EQ(again.at(45, 5), 0x00FF00u);
  // White now, because the last present before the hiding covered the whole buffer. The repaint
  // must come from the pixels kept at that time.
  EXPECT_EQ(again.at(10, 30), 0xFFFFFFu);
  EXPECT_EQ(again.at(79, 0), 0x0000FFu);
}

TEST_F(X11SurfaceTest, KeptPixelsReachTheServerThroughSharedMemoryOrTheSocket) {
  // The socket path is checked first and on its own, because it has to work on a server without
  // shared memory too.
  ImageCheck socket = checkImage(m_server->display(), false);
  EXPECT_FALSE(socket.shared);
  EXPECT_EQ(socket.faults, "") << "XPutImage";
  ImageCheck shared = checkImage(m_server->display(), true);
  // Asking for shared memory does not guarantee it. Without it the second check has only repeated
  // the first, so the test is skipped instead of passing.
  if (!shared.shared) {
    GTEST_SKIP() << "this X server shares no memory with its clients (MIT-SHM), so only XPutImage was checked";
  }
  EXPECT_EQ(shared.faults, "") << "MIT-SHM";
}

TEST_F(X11SurfaceTest, ServerSideResizeIsReportedAndKeepsThePixels) {
  std::string id = makeSurface(handle(1), SurfaceKind::TopLevel, {0, 0, 60, 40}, "resize");
  std::vector<std::uint32_t> buffer(60 * 40, 0x123456);
  m_display->present(handle(1), {buffer.data(), 60, 40, 60}, {0, 0, 60, 40});
  // The resize comes from another client, so the backend learns of it only through the server's
  // event.
  run("xdotool windowsize " + id + " 200 100");
  ASSERT_TRUE(m_sink.waitUntil([](const Records& records) { return !records.sizes.empty(); }));
  EXPECT_EQ(m_sink.snapshot().sizes.back().cx, 200);
  EXPECT_EQ(m_sink.snapshot().sizes.back().cy, 100);
  Capture shown = capture(id);
  ASSERT_EQ(shown.width, 200);
  // The old bottom right pixel, 59, 39, is still there although nothing was presented after the
  // resize.
  EXPECT_EQ(shown.at(59, 39), 0x123456u);

  // The window manager's own placement is not echoed back as a change.
  m_display->placeSurface(handle(1), {30, 40, 330, 190});
  // A report caused by the placement would have arrived by the end of this, which gives the count
  // below its meaning.
  settle();
  EXPECT_THAT(run("xwininfo -id " + id), HasSubstr("Width: 300"));
  // The one entry is still xdotool's resize; the placement, 330 - 30 = 300 wide, has added none.
  EXPECT_EQ(m_sink.snapshot().sizes.size(), 1u);
}

TEST_F(X11SurfaceTest, DeleteWindowRequestBecomesCloseRequest) {
  std::string id = makeSurface(handle(7), SurfaceKind::TopLevel, {0, 0, 50, 50}, "close me");
  XTestClient desktop(m_server->display());
  ASSERT_TRUE(desktop.connected());
  // Sent from a separate connection, as a desktop's close button would do it.
  desktop.sendDeleteWindow(std::stoul(id, nullptr, 16));
  ASSERT_TRUE(m_sink.waitUntil([](const Records& records) { return !records.closes.empty(); }));
  EXPECT_EQ(m_sink.snapshot().closes, std::vector<HWND>{handle(7)});
  // The request leaves the window alone: closing is the window manager's decision.
  EXPECT_THAT(run("xwininfo -id " + id), HasSubstr("IsViewable"));
}

TEST_F(X11SurfaceTest, DestroyedSurfaceIgnoresLaterCalls) {
  std::string id = makeSurface(handle(1), SurfaceKind::TopLevel, {0, 0, 50, 50}, "gone");
  // No settle follows, so the next calls are made without waiting for the server to handle the
  // destruction.
  m_display->destroySurface(handle(1));
  std::vector<std::uint32_t> buffer(50 * 50);
  m_display->present(handle(1), {buffer.data(), 50, 50, 50}, {0, 0, 50, 50});
  m_display->setTitle(handle(1), "still gone");
  m_display->showSurface(handle(1));
  settle();
  int status = 0;
  // The error text is discarded because failing is what xwininfo should do here; the exit status
  // tells that the window is gone.
  run("xwininfo -id " + id + " 2>/dev/null", &status);
  EXPECT_NE(status, 0);
  // The handle is free again after the destruction and can name a new surface.
  EXPECT_TRUE(m_display->createSurface(handle(1), platform::SurfaceSetup{}));
}

TEST_F(X11SurfaceTest, SizeHintsLetTheDesktopPlaceTheWindowAndKeepItsLimits) {
  // A setup together with texts that xprop must print for it and texts that it must not print.
  struct Case {
    SurfaceKind kind;
    bool positioned;
    bool fixedSize;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  // A surface without a position must not claim a location. One with a position gives it as the
  // program's wish, never as the user's. A fixed size sets minimum and maximum both to the client
  // size, 440 by 160, in place of the 120 by 60 asked for below.
  const Case cases[] = {
      {SurfaceKind::TopLevel,
       false,
       false,
       {"program specified minimum size: 120 by 60", "window gravity: Static"},
       {"location", "maximum size"}},
      {SurfaceKind::TopLevel, true, false, {"program specified location: 100, 120"}, {"user specified"}},
      {SurfaceKind::Dialog,
       true,
       true,
       {"program specified minimum size: 440 by 160", "program specified maximum size: 440 by 160"},
       {"user specified"}},
  };
  int number = 1;
  for (const Case& test : cases) {
    // The number labels the case in a failure and is also its handle, so each case gets a surface
    // of its own beside the earlier ones.
    SCOPED_TRACE(number);
    platform::SurfaceSetup setup;
    setup.kind = test.kind;
    setup.client = {100, 120, 540, 280};
    setup.positioned = test.positioned;
    setup.fixedSize = test.fixedSize;
    setup.minimum = {120, 60};
    // The surface is never shown: the hints have to be in place from its creation on, before a
    // window manager would place it.
    ASSERT_TRUE(m_display->createSurface(handle(number), setup));
    settle();
    std::string hints = run("xprop -id " + windowId(handle(number)) + " WM_NORMAL_HINTS WM_PROTOCOLS");
    for (const std::string& line : test.present) {
      EXPECT_THAT(hints, HasSubstr(line));
    }
    for (const std::string& line : test.absent) {
      EXPECT_THAT(hints, Not(HasSubstr(line)));
    }
    // Read from WM_PROTOCOLS, which the command above requests along with the hints.
    EXPECT_THAT(hints, HasSubstr("WM_TAKE_FOCUS"));
    ++number;
  }
}

TEST_F(X11SurfaceTest, PingIsAnsweredOnlyOnceTheWindowSideHandsItBack) {
  std::string id = makeSurface(handle(1), SurfaceKind::TopLevel, {100, 100, 300, 200}, "pinged");
  XTestClient desktop(m_server->display());
  ASSERT_TRUE(desktop.connected());
  // The number identifies this ping, and the same number is used to look for its answer.
  desktop.sendPing(std::stoul(id, nullptr, 16), 4242);
  ASSERT_TRUE(m_sink.waitUntil([](const Records& records) { return !records.pings.empty(); }));
  // Gives an answer sent too early the time to arrive; without it the next check could pass merely
  // by being quick.
  settle();
  // A window thread that does not take its messages leaves the ping unanswered.
  EXPECT_FALSE(desktop.pingAnswered(4242));
  // The recorded ping itself is handed back, as the window's thread would do after taking the
  // message.
  m_display->answerPing(handle(1), m_sink.snapshot().pings.front());
  settle();
  EXPECT_TRUE(desktop.pingAnswered(4242));
}

TEST_F(X11SurfaceTest, SurfaceDestroyedByAnotherClientIsReported) {
  std::string id = makeSurface(handle(1), SurfaceKind::TopLevel, {100, 100, 300, 200}, "closed elsewhere");
  makeSurface(handle(2), SurfaceKind::TopLevel, {300, 100, 500, 200}, "destroyed by the program");
  // The server announces this destruction as well, but the program asked for it, so it must not
  // reach the sink.
  m_display->destroySurface(handle(2));
  settle();
  XTestClient other(m_server->display());
  ASSERT_TRUE(other.connected());
  other.destroyWindow(std::stoul(id, nullptr, 16));
  ASSERT_TRUE(m_sink.waitUntil([](const Records& records) { return !records.destroyed.empty(); }));
  // Waits once more so that a wrong second report would be in the list before it is compared as a
  // whole.
  settle();
  EXPECT_EQ(m_sink.snapshot().destroyed, std::vector<HWND>{handle(1)}) << "only the window destroyed elsewhere";
  // Later calls on it find nothing and raise no X error.
  m_display->showSurface(handle(1));
  m_display->destroySurface(handle(1));
  settle();
}

TEST_F(X11SurfaceTest, MinimizedAloneTheWindowIsUnmappedUntilAnotherClientMapsIt) {
  std::string id = makeSurface(handle(1), SurfaceKind::TopLevel, {100, 100, 300, 200}, "minimized");
  // The rest depends on this: with no manager to ask, the backend has to minimize by unmapping the
  // window itself.
  ASSERT_FALSE(m_display->windowManagerRuns());
  RECT work = m_display->workArea();
  EXPECT_EQ((std::vector<LONG>{work.left, work.top, work.right, work.bottom}), (std::vector<LONG>{0, 0, 1024, 768}))
      << "with no manager, the work area is the screen";
  // The sink gets no state for the program's own request; the list checked below holds just the
  // change made by the other client.
  m_display->requestState(handle(1), platform::SurfaceState::Minimized);
  settle();
  EXPECT_THAT(run("xwininfo -id " + id), HasSubstr("IsUnMapped"));
  // Mapping by another client stands for a user bringing the window back, and has to be reported
  // as the normal state.
  run("xdotool windowmap " + id);
  ASSERT_TRUE(m_sink.waitUntil([](const Records& records) { return !records.states.empty(); }));
  EXPECT_EQ(m_sink.snapshot().states, std::vector<platform::SurfaceState>{platform::SurfaceState::Normal});
  EXPECT_THAT(run("xwininfo -id " + id), HasSubstr("IsViewable"));
}

TEST_F(X11SurfaceTest, AManagerThatLeftItsCheckWindowBehindIsNoManagerAndNoError) {
  // The root still names the check window of a manager that has ended: reading the gone window's
  // property fails, inside the check, without an error written for it then or later.
  std::string gone = makeSurface(handle(1), SurfaceKind::TopLevel, {0, 0, 50, 50}, "gone manager");
  // Destroyed so that its id, put on the root below, names a window that no longer exists.
  m_display->destroySurface(handle(1));
  settle();
  ::Display* other = XOpenDisplay(m_server->display().c_str());
  // A plain connection beside the backend's plays the part of the ended manager and leaves its
  // properties on the root.
  ASSERT_NE(other, nullptr);
  // Xlib takes property data of format 32 as an array of long, even where a long has 64 bits, so
  // both values use that type.
  long check = std::stol(gone, nullptr, 16);
  // The height 700 differs from the screen's 768, which shows whether the leftover area was used.
  long area[] = {0, 0, 1024, 700};
  Window root = DefaultRootWindow(other);
  XChangeProperty(other, root, XInternAtom(other, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&check), 1);
  XChangeProperty(other, root, XInternAtom(other, "_NET_WORKAREA", False), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(area), 4);
  // Closing also syncs, so both properties are on the root before the backend reads them.
  XCloseDisplay(other);
  ::testing::internal::CaptureStderr();
  bool runs = m_display->windowManagerRuns();
  RECT work = m_display->workArea();
  // Still inside the capture, so that an error arriving late is written where the test sees it.
  settle();
  std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(runs);
  EXPECT_EQ((std::vector<LONG>{work.left, work.top, work.right, work.bottom}), (std::vector<LONG>{0, 0, 1024, 768}))
      << "the work area of a manager that does not run is not trusted";
  EXPECT_EQ(errors, "");
}

TEST_F(X11SurfaceTest, WindowThreadsUseTheDisplayAtOnce) {
  // Each thread owns one window, as the window manager's threads do, and works it while the others
  // work theirs.
  constexpr int threads = 4;
  std::vector<std::thread> workers;
  for (int number = 0; number < threads; ++number) {
    // The number is captured by value because the loop goes on changing it while the thread runs.
    workers.emplace_back([this, number] {
      HWND surface = handle(10 + number);
      platform::SurfaceSetup setup;
      // The windows are 50 wide and start 60 apart, so none covers another and each can be
      // captured whole.
      setup.client = {number * 60, 0, number * 60 + 50, 40};
      // A failure returns from this lambda alone; the other threads go on and are still joined.
      ASSERT_TRUE(m_display->createSurface(surface, setup));
      m_display->showSurface(surface);
      std::vector<std::uint32_t> buffer(50 * 40);
      for (int round = 0; round < 50; ++round) {
        // The colour changes with the round and differs between threads, so a stale frame or
        // another thread's pixels would show. Round 49 of thread 2 gives 0x323232 + 2 = 0x323234.
        std::fill(buffer.begin(), buffer.end(), static_cast<std::uint32_t>(0x010101 * (round + 1) + number));
        m_display->present(surface, {buffer.data(), 50, 40, 50}, {0, 0, 50, 40});
        m_display->setTitle(surface, "thread " + std::to_string(number) + " round " + std::to_string(round));
        // All threads compete for the one clipboard, whereas each has its title and its pixels to
        // itself.
        m_display->setClipboardText("from thread " + std::to_string(number));
      }
    });
  }
  // All threads must have ended before the checks, which expect the last round's title and colour.
  for (std::thread& worker : workers) {
    worker.join();
  }
  for (int number = 0; number < threads; ++number) {
    std::string id = windowId(handle(10 + number));
    EXPECT_EQ(run("xprop -id " + id + " -notype _NET_WM_NAME"),
              "_NET_WM_NAME = \"thread " + std::to_string(number) + " round 49\"\n");
    EXPECT_EQ(capture(id).at(25, 20), static_cast<std::uint32_t>(0x010101 * 50 + number));
  }
  // Any thread may have been the last to set the text, so only its beginning is checked: rfind
  // from position 0 finds it nowhere but at the start. The timeout ends xclip if the selection is
  // never delivered.
  EXPECT_EQ(run("timeout 10 xclip -o -selection clipboard").rfind("from thread ", 0), 0u);
}

} // namespace
} // namespace testing_x11
