#pragma once
// The headless display: top-level surfaces kept in memory with their pixels. A batch run uses it
// when there is no screen. Tests use it to look at what the program shows (titles, pixels,
// visibility, the clipboard) and to act as the user would (keys, clicks, close requests, resizes),
// which reaches the window manager through its sink as real input does. Every member may be
// called from any thread.

#include "platform/display/Display.h"
#include "platform/display/DisplayBackend.h"
#include "platform/display/headless/HeadlessSurface.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct HeadlessOptions {
  bool showsDialogs = false; // tests that work a message box with keys turn this on
  int screenWidth = 1024;
  int screenHeight = 768;
  int dotsPerInch = 96;
};

class HeadlessDisplay : public Display {
public:
  HeadlessDisplay(DisplaySink& sink, const HeadlessOptions& options);

  // Display
  bool createSurface(HWND surface, const SurfaceSetup& setup) override;
  void destroySurface(HWND surface) override;
  void showSurface(HWND surface) override;
  void hideSurface(HWND surface) override;
  void placeSurface(HWND surface, const RECT& client) override;
  void setTitle(HWND surface, std::string_view cp932) override;
  void setIcon(HWND surface, const PixelView& argb) override;
  void setPointer(HWND surface, PointerShape shape) override;
  void setInputSpot(HWND surface, int x, int y) override;
  void present(HWND surface, const PixelView& pixels, const RECT& damage) override;
  void setClipboardText(std::string_view cp932) override;
  // The clipboard lives in this process only: it ends with it.
  void keepClipboard() override {}
  // Nobody manages headless surfaces: the window manager places them itself, and a minimized
  // surface is hidden until it is restored.
  void requestState(HWND surface, SurfaceState state) override {
    if (state == SurfaceState::Minimized) {
      hideSurface(surface);
    } else {
      showSurface(surface);
    }
  }
  void beginMoveOrSize(HWND, bool) override {}
  void answerPing(HWND, long) override {}
  RECT workArea() override { return RECT{0, 0, screenSize().cx, screenSize().cy}; }
  bool windowManagerRuns() override { return false; }
  SIZE screenSize() const override;
  bool showsDialogs() const override { return m_options.showsDialogs; }
  int dotsPerInch() const override { return m_options.dotsPerInch; }

  // What the display shows. A surface that never existed gives nothing.
  std::optional<HeadlessSurface> surface(HWND surface) const;
  // The live surfaces of a kind, oldest first.
  std::vector<HWND> surfaces(SurfaceKind kind) const;
  std::string title(HWND surface) const;
  bool isVisible(HWND surface) const;
  std::uint32_t pixel(HWND surface, int x, int y) const;
  std::string clipboardText() const;

  // Waits (without polling) until the condition on the display holds or the time is up; returns
  // whether it holds.
  bool waitUntil(const std::function<bool(const HeadlessDisplay&)>& condition, std::chrono::milliseconds timeout);
  // Waits for a visible surface of the kind that is not among `known`; null when none came.
  HWND waitForNewSurface(SurfaceKind kind, const std::vector<HWND>& known, std::chrono::milliseconds timeout);

  // What a user does.
  void pressKey(HWND surface, UINT virtualKey, bool alt = false, bool shift = false, bool control = false);
  void typeText(HWND surface, std::string_view cp932);
  void click(HWND surface, int x, int y, bool right = false);
  void moveMouse(HWND surface, int x, int y);
  // The pointer's shape over a surface (Arrow for one that never existed).
  PointerShape pointer(HWND surface) const;
  // The input spot last given for a surface (0, 0 when none was).
  POINT inputSpot(HWND surface) const;
  void requestClose(HWND surface);
  void resizeByUser(HWND surface, int width, int height);
  void loseConnection(std::string_view reason);

private:
  void changed();

  DisplaySink& m_sink;
  const HeadlessOptions m_options;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  std::map<HWND, HeadlessSurface> m_surfaces;
  std::vector<HWND> m_order;
  std::string m_clipboard;
};

// Makes the headless display the process's display (for tests; the first choice of display wins)
// and returns it.
HeadlessDisplay& useHeadlessDisplay(const HeadlessOptions& options);

// The headless display with the default options, for the program's list of displays.
const DisplayBackend& headlessBackend();

} // namespace platform
