/*
 * Gives a test a private X server with a display connected to it, and turns what that server shows
 * into values the test can compare. SetUp starts the server, points DISPLAY at it and only then
 * opens the display; TearDown takes them down in the reverse order. Surfaces are made through the
 * display, but their pixels are read back by xwd, a separate client, after a settle so that
 * earlier calls have taken effect.
 */
#include "X11Fixture.h"

#include "platform/display/x11/X11Display.h"
#include "platform/kernel/CodePage.h"

#include <cstdio>
#include <cstdlib>

namespace testing_x11 {

namespace {

// The caller makes sure that four bytes exist at the offset. Each goes through unsigned char
// because a plain char from 0x80 up could be negative and fill the higher bits with ones.
std::uint32_t readCard32(const std::string& data, std::size_t offset) {
  auto byte = [&](std::size_t index) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset + index]));
  };
  return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

} // namespace

std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }
std::string cp932(const char8_t* text) { return platform::CodePage::fromUtf8(utf8(text)); }

void X11Fixture::SetUp() {
  if (!support::Xvfb::available()) {
    // Skipping returns from here with both pointers null. TearDown still runs, and resetting null
    // pointers does nothing.
    GTEST_SKIP() << "Xvfb is not installed (/usr/bin/Xvfb); the X11 backend cannot be tested here";
  }
  m_server = std::make_unique<support::Xvfb>();
  ASSERT_FALSE(m_server->display().empty()) << "Xvfb did not start: " << m_server->log();
  ::setenv("DISPLAY", m_server->display().c_str(), 1);
  std::string whyNot;
  m_display = platform::makeX11Display(m_sink, whyNot);
  ASSERT_NE(m_display, nullptr) << whyNot;
}

void X11Fixture::TearDown() {
  // The display closes while its server still runs; in the other order it would meet a lost
  // connection.
  m_display.reset();
  m_server.reset();
}

std::string X11Fixture::makeSurface(HWND surface, platform::SurfaceKind kind, RECT client,
                                    const std::string& cp932Title, HWND owner) {
  platform::SurfaceSetup setup;
  setup.kind = kind;
  setup.owner = owner;
  setup.client = client;
  setup.title = cp932Title;
  EXPECT_TRUE(m_display->createSurface(surface, setup));
  m_display->showSurface(surface);
  settle();
  return windowId(surface);
}

std::string X11Fixture::windowId(HWND surface) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(windowOf(*m_display, surface)));
  return text;
}

Capture X11Fixture::capture(const std::string& windowId) {
  settle();
  std::string data = run("xwd -silent -id " + windowId);
  Capture result;
  // The last field read below ends at byte 80, so this also bounds the header reads. Too little
  // output gives an empty Capture, whose pixels must not be asked for with at().
  if (data.size() < 100) {
    return result;
  }
  // The XWD header: big-endian 32-bit fields, then the colour table, then the image.
  std::uint32_t headerSize = readCard32(data, 0);
  std::uint32_t width = readCard32(data, 16);
  std::uint32_t height = readCard32(data, 20);
  std::uint32_t byteOrder = readCard32(data, 28);
  std::uint32_t bitsPerPixel = readCard32(data, 44);
  std::uint32_t bytesPerLine = readCard32(data, 48);
  std::uint32_t colours = readCard32(data, 76);
  // A colour table entry takes 12 bytes: a header of 107 bytes and 256 colours put the image at
  // 107 + 3072 = 3179.
  std::size_t start = headerSize + colours * 12;
  if (bitsPerPixel != 32 || data.size() < start + static_cast<std::size_t>(bytesPerLine) * height) {
    return result;
  }
  result.width = static_cast<int>(width);
  result.height = static_cast<int>(height);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Rows advance by bytesPerLine, not by width * 4, because a row may end in padding.
      std::size_t at = start + static_cast<std::size_t>(y) * bytesPerLine + x * 4;
      auto byte = [&](std::size_t index) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + index]));
      };
      // Byte order 0 means the least significant byte comes first.
      std::uint32_t value = byteOrder == 0 ? (byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24)
                                           : (byte(3) | byte(2) << 8 | byte(1) << 16 | byte(0) << 24);
      result.pixels.push_back(value & 0xFFFFFF);
    }
  }
  return result;
}

} // namespace testing_x11
