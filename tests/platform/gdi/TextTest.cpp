/*
 * Checks how the GDI layer picks its font, measures and draws CP932 text, and reads '&' marks.
 * Most cases select the stock GUI font on a white MemorySurface, then compare measured extents
 * with the pixels that were inked. Font choice is process-wide, so the fallback face is tested in
 * a child run of this same program with its own fontconfig file. The screen resolution is shared
 * as well, and the test that changes it sets it back to 96 for those that follow.
 */
#include "platform/api/Gdi.h"
#include "platform/gdi/MnemonicText.h"
#include "platform/gdi/ScreenResolution.h"
#include "tests/platform/gdi/MemorySurface.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {

// "Zarnokへの道" in CP932.
const std::string TITLE = "Zarnok\x82\xd6\x82\xcc\x93\xb9";

// The earlier font is not kept for restoring: a stock object needs no deletion, so it may stay
// selected until the surface is destroyed.
HDC withGuiFont(const MemorySurface& surface) {
  SelectObject(surface.dc(), GetStockObject(DEFAULT_GUI_FONT));
  return surface.dc();
}

std::string faceOf(HDC dc) {
  char face[128] = {};
  GetTextFaceA(dc, sizeof face, face);
  return face;
}

// Returns an empty string when the command cannot be started. The exit status is dropped, so a
// caller that needs it has the shell print it into the output.
std::string commandOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
      output += buffer;
    }
    pclose(pipe);
  }
  return output;
}

TEST(Text, TheGuiFontIsTheProportionalJapaneseFaceAtAboutTwelvePixels) {
  MemorySurface surface(4, 4);
  HDC dc = withGuiFont(surface);
  char face[128] = {};
  const int copied = GetTextFaceA(dc, sizeof face, face);
  EXPECT_EQ(copied, static_cast<int>(std::strlen(face)));
  EXPECT_STREQ(face, "IPAPGothic");
  // Four bytes hold three characters and the terminating zero, so the name is cut to "IPA".
  char cut[4] = {};
  GetTextFaceA(dc, sizeof cut, cut);
  EXPECT_STREQ(cut, "IPA");
  SIZE narrow{};
  SIZE wide{};
  GetTextExtentPoint32A(dc, "i", 1, &narrow);
  GetTextExtentPoint32A(dc, "W", 1, &wide);
  // In a fixed-pitch face both widths would be equal.
  EXPECT_LT(narrow.cx * 2, wide.cx) << "the face is not proportional";

  TEXTMETRICA metrics{};
  ASSERT_TRUE(GetTextMetricsA(dc, &metrics));
  EXPECT_EQ(metrics.tmHeight, metrics.tmAscent + metrics.tmDescent);
  EXPECT_GE(metrics.tmHeight, 12);
  EXPECT_LE(metrics.tmHeight, 16);
  EXPECT_GT(metrics.tmAveCharWidth, 3);
  EXPECT_LE(metrics.tmAveCharWidth, metrics.tmMaxCharWidth);
}

TEST(Text, JapaneseTextInksOnlyItsAdvanceBoxAndIsAntiAliased) {
  MemorySurface surface(160, 40);
  HDC dc = withGuiFont(surface);
  SetBkMode(dc, TRANSPARENT);
  SIZE extent{};
  ASSERT_TRUE(GetTextExtentPoint32A(dc, TITLE.data(), static_cast<int>(TITLE.size()), &extent));
  SIZE latin{};
  GetTextExtentPoint32A(dc, "Zarnok", 6, &latin);
  // Three full-width characters follow the Latin part, each about one em wide.
  EXPECT_GE(extent.cx - latin.cx, 3 * 10);
  EXPECT_LE(extent.cx - latin.cx, 3 * 13);

  ASSERT_TRUE(TextOutA(dc, 10, 10, TITLE.data(), static_cast<int>(TITLE.size())));
  // Ink must stay within the measured extent, so callers can rely on the measurement to reserve
  // space.
  EXPECT_TRUE(surface.untouchedOutside(10, 10, 10 + extent.cx, 10 + extent.cy));
  int latinInk = 0;
  int japaneseInk = 0;
  std::set<COLORREF> shades;
  for (int y = 10; y < 10 + extent.cy; ++y) {
    for (int x = 10; x < 10 + extent.cx; ++x) {
      COLORREF const pixel = surface.at(x, y);
      if (pixel == RGB(255, 255, 255)) {
        continue;
      }
      (x < 10 + latin.cx ? latinInk : japaneseInk) += 1;
      shades.insert(pixel);
    }
  }
  EXPECT_GT(latinInk, 20);
  EXPECT_GT(japaneseInk, 40);
  EXPECT_GT(shades.size(), 3u); // grey edges, not one solid colour
}

// What the face comes to without IPAPGothic: a child run of this test program, with a fontconfig
// set-up of its own that holds only the fixed-pitch IPAGothic, must name what fontconfig itself
// matches for Japanese sans-serif text.
TEST(Text, WithoutTheProportionalFaceTheGuiFontIsFontconfigsJapaneseSansSerif) {
  const char* const fixed = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
  ASSERT_TRUE(std::filesystem::exists(fixed)) << "fonts-ipafont-gothic is not installed";
  char pattern[] = "/tmp/zarnok-fonts-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::filesystem::path const folder = pattern;
  // The folder holds one linked font, and the configuration names no other directory, so
  // fontconfig cannot find the proportional face there.
  std::filesystem::create_directory(folder / "fonts");
  std::filesystem::create_symlink(fixed, folder / "fonts" / "ipag.ttf");
  std::ofstream(folder / "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << (folder / "fonts").string()
                                       << "</dir><cachedir>" << (folder / "cache").string()
                                       << "</cachedir></fontconfig>\n";
  std::string const environment = "FONTCONFIG_FILE=" + (folder / "fonts.conf").string();
  std::string const expected = commandOutput(environment + " fc-match -f '%{family[0]}' 'sans-serif:lang=ja'");
  ASSERT_FALSE(expected.empty()) << "fc-match gave nothing";
  // If the proportional face still matched, the set-up would not be isolated and the child run
  // would prove nothing about the fallback.
  ASSERT_NE(expected, "IPAPGothic");

  std::string const self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The shell passes both variables to the child alone. Tests whose names begin with DISABLED_ are
  // skipped unless the extra flag is given, and the echo carries the exit status that
  // commandOutput() drops.
  std::string const answer = commandOutput(environment + " ZARNOK_EXPECTED_FACE='" + expected + "' " + self +
                                           " --gtest_also_run_disabled_tests --gtest_filter=Text.DISABLED_FaceNamed"
                                           " 2>&1; echo status=$?");
  std::filesystem::remove_all(folder);
  EXPECT_NE(answer.find("status=0"), std::string::npos) << answer;
  // Status 0 alone is not enough, since a filter that matches no test can also end successfully.
  EXPECT_NE(answer.find("[  PASSED  ] 1 test"), std::string::npos) << answer;
}

// Run only by the test above, in a child with its own fontconfig set-up.
TEST(Text, DISABLED_FaceNamed) {
  const char* expected = std::getenv("ZARNOK_EXPECTED_FACE");
  ASSERT_NE(expected, nullptr);
  MemorySurface surface(4, 4);
  EXPECT_EQ(faceOf(withGuiFont(surface)), expected);
}

// At D dots per inch the stock font, the default-height font and the metrics are D / 96 times
// their size at 96; a font of a given pixel height keeps it.
TEST(Text, TheGuiFontAndMetricsFollowTheScreensResolution) {
  // Each call uses a fresh surface, so the metrics reflect the resolution set at that moment, and
  // the font is out of use once the call returns.
  auto measure = [](HGDIOBJ font) {
    MemorySurface surface(4, 4);
    SelectObject(surface.dc(), font);
    TEXTMETRICA metrics{};
    GetTextMetricsA(surface.dc(), &metrics);
    return metrics;
  };
  LOGFONTA byDefault{};
  HFONT defaultHeight = CreateFontIndirectA(&byDefault);
  LOGFONTA fixed{};
  // A fixed em of 20 pixels, against the zero height above that asks for the default size.
  fixed.lfHeight = -20;
  HFONT twenty = CreateFontIndirectA(&fixed);
  TEXTMETRICA const stock96 = measure(GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICA const twenty96 = measure(twenty);

  platform::setScreenDotsPerInch(192);
  MemorySurface surface(4, 4);
  EXPECT_EQ(GetDeviceCaps(surface.dc(), LOGPIXELSY), 192);
  TEXTMETRICA const stock192 = measure(GetStockObject(DEFAULT_GUI_FONT));
  // Height less internal leading is the em: 12 pixels at 96 dpi times 192 / 96 gives 24.
  EXPECT_EQ(stock192.tmHeight - stock192.tmInternalLeading, 24) << "the em of the stock font at 192 dpi";
  // Ascent and descent are rounded to whole pixels, so the doubled height may differ by up to two.
  EXPECT_GE(stock192.tmHeight, 2 * stock96.tmHeight - 2);
  EXPECT_LE(stock192.tmHeight, 2 * stock96.tmHeight + 2);
  EXPECT_EQ(measure(defaultHeight).tmHeight, stock192.tmHeight);
  EXPECT_EQ(measure(twenty).tmHeight, twenty96.tmHeight);
  SelectObject(surface.dc(), GetStockObject(DEFAULT_GUI_FONT));
  EXPECT_EQ(faceOf(surface.dc()), "IPAPGothic");

  // Later tests expect sizes at 96 dpi. The surface made at 192 must report the change too, so the
  // value is not fixed when a context is created.
  platform::setScreenDotsPerInch(96);
  EXPECT_EQ(GetDeviceCaps(surface.dc(), LOGPIXELSY), 96);
  EXPECT_EQ(measure(GetStockObject(DEFAULT_GUI_FONT)).tmHeight, stock96.tmHeight);
  DeleteObject(defaultHeight);
  DeleteObject(twenty);
}

TEST(Text, OpaqueModeFillsTheCellWithTheBackgroundColour) {
  MemorySurface surface(60, 30);
  HDC dc = withGuiFont(surface);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(0, 0, 255));
  SetTextColor(dc, RGB(255, 255, 255));
  TextOutA(dc, 2, 2, "i", 1);
  SIZE extent{};
  GetTextExtentPoint32A(dc, "i", 1, &extent);
  // The opposite corners of the cell are outside the thin glyph, so blue there comes from the
  // background fill.
  EXPECT_EQ(surface.at(2, 2), RGB(0, 0, 255));
  EXPECT_EQ(surface.at(2 + extent.cx - 1, 2 + extent.cy - 1), RGB(0, 0, 255));
  EXPECT_TRUE(surface.untouchedOutside(2, 2, 2 + extent.cx, 2 + extent.cy));
}

TEST(Text, DrawTextKeepsInsideItsRectangleAndShortensWithAnEllipsis) {
  MemorySurface surface(100, 30);
  HDC dc = withGuiFont(surface);
  SetBkMode(dc, TRANSPARENT);
  std::string const longText = "a rather long text for a narrow column " + TITLE;
  // The cell is 40 pixels wide, far less than the text needs, so shortening has to happen.
  RECT cell{5, 5, 45, 25};
  DrawTextA(dc, longText.c_str(), -1, &cell, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  EXPECT_TRUE(surface.untouchedOutside(5, 5, 45, 25));
  RECT measured{0, 0, 0, 0};
  // DT_CALCRECT fills in the rectangle instead of drawing. Without DT_NOPREFIX the '&' is a mark
  // and takes no width, so the result equals that of "File".
  DrawTextA(dc, "&File", -1, &measured, DT_SINGLELINE | DT_CALCRECT);
  SIZE plain{};
  GetTextExtentPoint32A(dc, "File", 4, &plain);
  EXPECT_EQ(measured.right, plain.cx);
}

// The '&' marks of menu items and DrawTextA: one reading for both.
TEST(Text, MnemonicMarksAreReadByCharacterNotByByte) {
  struct Case {
    std::string text;
    std::string shown;
    char mnemonic;
  } const cases[] = {
      {"&File", "File", 'F'},
      {"Save &as", "Save as", 'A'},
      {"a&&b", "a&b", 0},
      {"&&&x", "&x", 'X'},
      {"&one &two", "one two", 'O'},
      {"end&", "end", 0},
      // A two-byte character is taken whole: marked, it shows and is no mnemonic.
      {"&\x95\x5C", "\x95\x5C", 0},
      {"\x95\x5C&b",
       "\x95\x5C"
       "b",
       'B'},
      {TITLE, TITLE, 0},
  };
  for (const Case& c : cases) {
    platform::MnemonicText parsed = platform::MnemonicText::parse(c.text);
    EXPECT_EQ(parsed.shown, c.shown) << c.text;
    EXPECT_EQ(parsed.mnemonic, c.mnemonic) << c.text;
  }
}

TEST(Text, AHugeCutTextDrawsExactlyWhatItsShortPrefixDraws) {
  // A cell shows only what fits; a field of megabytes must paint the same pixels as its first few
  // hundred bytes, both left-aligned and cut with an ellipsis (and must finish: the cut is measured
  // once from the start, not once per dropped character).
  std::string huge(8 << 20, 'x');
  // The title replaces as many bytes as it has, so the length stays 8 MiB and the visible part
  // includes two-byte characters.
  huge.replace(0, TITLE.size(), TITLE);
  std::string const shortPrefix = huge.substr(0, 300);
  for (UINT format : {UINT(DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX), UINT(DT_SINGLELINE | DT_NOPREFIX)}) {
    MemorySurface whole(60, 20);
    MemorySurface prefix(60, 20);
    RECT wholeCell{2, 2, 58, 18};
    RECT prefixCell = wholeCell;
    DrawTextA(withGuiFont(whole), huge.data(), static_cast<int>(huge.size()), &wholeCell, format);
    DrawTextA(withGuiFont(prefix), shortPrefix.data(), static_cast<int>(shortPrefix.size()), &prefixCell, format);
    int inked = 0;
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 60; ++x) {
        ASSERT_EQ(whole.at(x, y), prefix.at(x, y)) << "format " << format << " at " << x << "," << y;
        // Counting ink guards against both surfaces matching merely because neither was drawn on.
        inked += whole.at(x, y) != RGB(255, 255, 255);
      }
    }
    EXPECT_GT(inked, 20);
  }
}

TEST(Text, InvalidBytesStillDrawWithoutOverrunning) {
  MemorySurface surface(40, 20);
  HDC dc = withGuiFont(surface);
  // In CP932, 0x82 opens a two-byte character that 0xFF cannot complete, and 0x81 opens one with
  // nothing after it. The array has no terminating zero, so the length of 3 is the sole bound.
  const char broken[] = {'\x82', '\xff', '\x81'};
  SIZE extent{};
  ASSERT_TRUE(GetTextExtentPoint32A(dc, broken, 3, &extent));
  EXPECT_GT(extent.cx, 0);
  EXPECT_TRUE(TextOutA(dc, 0, 0, broken, 3));
}

} // namespace
