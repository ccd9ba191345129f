#pragma once
// Each test gets its own Xvfb, a recording sink and an X11 display connected to that server.
// Real X clients (xprop, xwininfo, xclip, xdotool, xwd) look at what the backend made.

#include "RecordingSink.h"
#include "tests/support/XTestClient.h"
#include "tests/support/Xvfb.h"

#include "X11Probe.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testing_x11 {

using support::SelectionReply;
using support::XTestClient;

// A window's pixels as xwd reads them from the server, in 0x00RRGGBB.
struct Capture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// CP932 bytes of a UTF-8 literal, as the program's texts are.
std::string cp932(const char8_t* utf8);
std::string utf8(const char8_t* text);

class X11Fixture : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  static HWND handle(int number) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000 + number)); }
  // Makes and shows a surface; returns its X window as xprop and xdotool name it ("0x...").
  std::string makeSurface(HWND surface, platform::SurfaceKind kind, RECT client, const std::string& cp932Title,
                          HWND owner = nullptr);
  std::string windowId(HWND surface);
  void settle() { testing_x11::settle(*m_display); }
  // Output of an X client run against the test's server.
  std::string run(const std::string& command, int* status = nullptr) { return m_server->run(command, status); }
  Capture capture(const std::string& windowId);

  std::unique_ptr<support::Xvfb> m_server;
  RecordingSink m_sink;
  std::unique_ptr<platform::Display> m_display;
};

} // namespace testing_x11
